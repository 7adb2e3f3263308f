#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, the tree then moved elsewhere: the program runs
# from there, finds its HTTP module from its own path only, and says so (69) when it is gone,
# whatever copy lies in the current folder or in the build.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$source/tests/shipping/run_installed.sh"

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
mv "$tmp/prefix" "$tmp/moved"
prefix=$tmp/moved
for file in bin/mavelo-widgets lib/mavelo-widgets/mavelo-widgets-http.so share/man/man1/mavelo-widgets.1 \
  share/man/man1/mavelo-widgets-render.1 share/bash-completion/completions/mavelo-widgets \
  share/zsh/vendor-completions/_mavelo-widgets share/fish/vendor_completions.d/mavelo-widgets.fish \
  share/doc/mavelo-widgets/copyright; do
  [[ -f "$prefix/$file" ]] || { echo "not installed: $file" >&2; exit 1; }
done
MANPATH="$prefix/share/man" man -w mavelo-widgets-snapshot >/dev/null

mkdir "$tmp/run" && cd "$tmp/run"
run_installed "$prefix/bin/mavelo-widgets" "$source/examples"

# Without its module, serve cannot start: 69 and a message naming the module, even with a
# module in the current folder and another in the build.
mv "$prefix/lib/mavelo-widgets" "$tmp/away"
cp "$tmp/away/mavelo-widgets-http.so" .
status=0
"$prefix/bin/mavelo-widgets" serve --port 0 >serve.out 2>serve.err || status=$?
if [[ $status != 69 ]] || ! grep -q "cannot find the HTTP module mavelo-widgets-http.so" serve.err; then
  echo "serve without its module: exit $status, $(cat serve.err serve.out)" >&2
  exit 1
fi
echo "install: the moved tree runs, and refuses to serve without its own module"
