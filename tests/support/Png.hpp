#pragma once
// Pictures as readers we did not write see them: libpng's full read, which checks
// every chunk's checksum up to and including IEND (its simplified reader stops after
// the pixels), pngcheck, and librsvg for our SVGs.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

namespace testing_support {

struct PngRead {
    std::string error; // libpng's first error or warning; empty when the file is sound
    int width = 0, height = 0;
    std::string pixels; // straight RGBA, width * height * 4 bytes
};

namespace png_detail {
struct Source {
    std::string_view bytes;
    size_t at = 0;
    std::string message;
};
inline void read(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->bytes.size() - source->at < length)
        png_error(png, "file ends early");
    std::memcpy(out, source->bytes.data() + source->at, length);
    source->at += length;
}
inline void fail(png_structp png, png_const_charp message) {
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    if (source->message.empty())
        source->message = message;
    png_longjmp(png, 1);
}
// A warning (a bad checksum in an ancillary chunk, say) counts as a fault too.
inline void warn(png_structp png, png_const_charp message) {
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    if (source->message.empty())
        source->message = std::string("warning: ") + message;
}
} // namespace png_detail

// Reads the whole file as RGBA with libpng's low-level reader, ending with png_read_end,
// so the chunks after the pixels are read and checked too. Pictures past 16384 pixels
// a side are refused before anything is allocated for them.
inline PngRead readPngFully(std::string_view bytes) {
    PngRead result;
    png_detail::Source source{bytes};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, png_detail::fail, png_detail::warn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_infop end = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows;
    if (!png || !info || !end) {
        result.error = "cannot start libpng";
    } else if (setjmp(png_jmpbuf(png))) {
        result.error = source.message.empty() ? "libpng failed" : source.message;
    } else {
        png_set_read_fn(png, &source, png_detail::read);
        png_set_user_limits(png, 16384, 16384);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        result.width = static_cast<int>(png_get_image_width(png, info));
        result.height = static_cast<int>(png_get_image_height(png, info));
        const size_t rowBytes = static_cast<size_t>(result.width) * 4;
        result.pixels.assign(rowBytes * static_cast<size_t>(result.height), '\0');
        for (int y = 0; y < result.height; ++y)
            rows.push_back(
                reinterpret_cast<png_bytep>(result.pixels.data() + rowBytes * static_cast<size_t>(y)));
        png_read_image(png, rows.data());
        png_read_end(png, end);
        result.error = source.message;
    }
    png_destroy_read_struct(&png, &info, &end);
    return result;
}

// A program's exit status and what it printed (both streams), run through the shell
// with the arguments given already quoted.
struct ProgramOutcome {
    int status = -1;
    std::string output;
};
inline ProgramOutcome runProgram(const std::string& commandLine) {
    ProgramOutcome outcome;
    FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return outcome;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        outcome.output.append(buffer, n);
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// In single quotes for the shell.
inline std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// pngcheck's verdict on a file: status 0 and no output when it is sound.
inline ProgramOutcome pngcheck(const std::filesystem::path& file) {
    return runProgram("pngcheck -q " + shellQuoted(file.string()));
}

} // namespace testing_support
