// The man pages and the bash, zsh and fish completions, written from the command line
// that --help prints: one definition of every command and option, read by both.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/cli/Commands.hpp"
#include "host/io/Files.hpp"

namespace host {

namespace {

constexpr std::string_view program = "mavelo-widgets";
constexpr std::string_view manualCommand = "write-manual";

// A command as the shells and pages see it: its words after the program's name.
struct CommandNode {
    const CLI::App* app;
    std::vector<std::string> words;
};

bool shown(const CLI::App* app) {
    return !app->get_group().empty() && app->get_name() != manualCommand;
}

std::vector<const CLI::App*> subcommandsOf(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* sub) { return shown(sub); });
}

std::vector<const CLI::Option*> optionsOf(const CLI::App& app, bool positional) {
    return app.get_options([positional](const CLI::Option* option) {
        return !option->get_group().empty() &&
               (positional ? option->get_positional() && !option->nonpositional() : option->nonpositional());
    });
}

// Every command, the program first, each parent before its subcommands.
void collect(const CLI::App& app, const std::vector<std::string>& words, std::vector<CommandNode>& nodes) {
    nodes.push_back({&app, words});
    for (const CLI::App* sub : subcommandsOf(app)) {
        std::vector<std::string> more = words;
        more.push_back(sub->get_name());
        collect(*sub, more, nodes);
    }
}

bool takesValue(const CLI::Option& option) {
    return option.get_type_size_max() > 0;
}

std::vector<std::string> optionNames(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& s : option.get_snames())
        names.push_back("-" + s);
    for (const std::string& l : option.get_lnames())
        names.push_back("--" + l);
    return names;
}

// The values a check admits, as the help shows them: "TEXT:{ltr,rtl}" gives ltr and rtl.
std::vector<std::string> choicesOf(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    const size_t open = type.find('{');
    const size_t close = type.find('}', open);
    std::vector<std::string> choices;
    if (open == std::string::npos || close == std::string::npos)
        return choices;
    std::string item;
    for (const char c : type.substr(open + 1, close - open - 1)) {
        if (c == ',') {
            choices.push_back(item);
            item.clear();
        } else if (c != ' ') {
            item += c;
        }
    }
    if (!item.empty())
        choices.push_back(item);
    return choices;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : std::string(separator)) + item;
    return text;
}

// ---- Man pages -------------------------------------------------------------------------

// Text for roff: a backslash and a hyphen escaped, every character past ASCII as its code
// point (so no reader has to guess the encoding), a line break as a break, and a line that
// would start with a control character made plain.
std::string roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        lineStart = false;
        if (c < 0x80) {
            ++i;
            if (c == '\\')
                out += "\\e";
            else if (c == '-')
                out += "\\-";
            else if (c == '\n') {
                out += "\n.br\n";
                lineStart = true;
            } else if (c >= 0x20 && c != 0x7f)
                out += static_cast<char>(c);
            continue;
        }
        const size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        unsigned long point = length == 1 ? 0xfffd : c & (0x7fU >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            if ((next & 0xc0U) != 0x80) {
                point = 0xfffd;
                break;
            }
            point = (point << 6U) | (next & 0x3fU);
        }
        i += length;
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\[u%04lX]", point);
        out += escaped;
    }
    return out;
}

std::string pageName(const std::vector<std::string>& words) {
    std::string name(program);
    for (const std::string& word : words)
        name += "-" + word;
    return name;
}

std::string optionItems(const CLI::App& app) {
    std::string text;
    for (const CLI::Option* option : optionsOf(app, false)) {
        std::vector<std::string> names;
        for (const std::string& name : optionNames(*option))
            names.push_back("\\fB" + roff(name) + "\\fR");
        text += ".TP\n" + joined(names, ", ");
        if (takesValue(*option))
            text += " \\fI" + roff(option->get_type_name()) + "\\fR";
        text += "\n" + roff(option->get_description()) + "\n";
    }
    return text;
}

std::string argumentItems(const CLI::App& app) {
    std::string text;
    for (const CLI::Option* option : optionsOf(app, true))
        text +=
            ".TP\n\\fI" + roff(option->get_name(true)) + "\\fR\n" + roff(option->get_description()) + "\n";
    return text;
}

// How a command is called, as roff lines.
std::string usage(const CLI::App& app, const std::vector<std::string>& words) {
    std::string text = ".B " + roff(program) + "\n[\\fIglobal options\\fR]";
    for (const std::string& word : words)
        text += "\n.B " + roff(word);
    if (!subcommandsOf(app).empty())
        return text + "\n\\fIcommand\\fR [\\fIoptions\\fR]\n";
    text += "\n[\\fIoptions\\fR]";
    for (const CLI::Option* option : optionsOf(app, true)) {
        const std::string name = "\\fI" + roff(option->get_name(true)) + "\\fR";
        text += " " + (option->get_required() ? name : "[" + name + "]");
    }
    return text + "\n";
}

std::string manPage(const CLI::App& root, const CommandNode& node) {
    const CLI::App& app = *node.app;
    const std::string name = pageName(node.words);
    std::string title;
    for (const char c : name)
        title += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const std::string description = app.get_description();
    std::string page = ".TH " + roff(title) + " 1 \"\" \"" + roff(program) + " " + MAVELO_VERSION +
                       "\" \"Mavelo widgets\"\n.nh\n.ad l\n.SH NAME\n" + roff(name) + " \\- " +
                       roff(description.substr(0, description.find('\n'))) + "\n.SH SYNOPSIS\n" +
                       usage(app, node.words);
    page += ".SH DESCRIPTION\n" + roff(description) + "\n";
    if (std::string arguments = argumentItems(app); !arguments.empty())
        page += ".SH ARGUMENTS\n" + arguments;
    page += ".SH OPTIONS\n" + optionItems(app);
    if (!node.words.empty())
        page += ".PP\nThe global options of \\fB" + roff(program) + "\\fR(1) go before the command.\n";
    const std::vector<const CLI::App*> subs = subcommandsOf(app);
    if (!subs.empty()) {
        page += ".SH COMMANDS\n";
        for (const CLI::App* sub : subs) {
            page += ".TP\n\\fB" + roff(sub->get_name()) + "\\fR\n" + roff(sub->get_description()) + "\n";
            if (node.words.empty())
                page += ".br\nSee \\fB" + roff(pageName({sub->get_name()})) + "\\fR(1).\n";
        }
        // Below the program, a command's subcommands are described on its own page.
        for (const CLI::App* sub : node.words.empty() ? std::vector<const CLI::App*>() : subs) {
            std::vector<std::string> words = node.words;
            words.push_back(sub->get_name());
            page += ".SS \"" + roff(joined(words, " ")) + "\"\n" + usage(*sub, words) + ".PP\n" +
                    argumentItems(*sub) + optionItems(*sub);
        }
    }
    page += ".SH EXIT STATUS\n";
    for (const ExitStatusRow& row : exitStatuses)
        page += ".TP\n.B " + std::to_string(int(row.status)) + "\n" + roff(row.meaning) + "\n";
    if (node.words.empty()) {
        page += ".SH ENVIRONMENT\n"
                ".TP\n.B LC_ALL\\fR, \\fBLC_TIME\\fR, \\fBLANG\n" +
                roff("The locale when --locale is not given.") + "\n.TP\n.B TZ\n" +
                roff("The time zone when --time-zone is not given.") + "\n.TP\n.B TERM\n" +
                roff("Progress is one line rewritten in place on a terminal that can move its cursor; with "
                     "TERM=dumb or unset, progress is logged line by line.") +
                "\n.TP\n.B NO_COLOR\n" +
                roff("Honoured: the program never writes colours, whatever the terminal.") + "\n";
    }
    page += ".SH SEE ALSO\n";
    std::vector<std::string> related;
    if (!node.words.empty())
        related.push_back("\\fB" + roff(program) + "\\fR(1)");
    else
        for (const CLI::App* sub : subcommandsOf(root))
            related.push_back("\\fB" + roff(pageName({sub->get_name()})) + "\\fR(1)");
    return page + joined(related, ",\n") + "\n";
}

// ---- Completions -----------------------------------------------------------------------

std::string path(const CommandNode& node) {
    std::string text;
    for (const std::string& word : node.words)
        text += "/" + word;
    return text;
}

// Inside single quotes, for bash, zsh and fish alike: a quote closes, is escaped and reopens.
std::string shellQuoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '\n' || c == '\t')
            out += ' ';
        else
            out += c;
    }
    return out + "'";
}

// One line of a description, for the shells that show them.
std::string summary(const std::string& description) {
    std::string line = description.substr(0, description.find('\n'));
    if (line.size() > 100) {
        size_t cut = 97;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xc0U) == 0x80)
            --cut;
        line = line.substr(0, cut) + "...";
    }
    return line;
}

std::string pathCases(const std::vector<CommandNode>& nodes) {
    std::vector<std::string> paths;
    for (const CommandNode& node : nodes)
        if (!node.words.empty())
            paths.push_back(path(node));
    return joined(paths, "|");
}

// An option that takes a value, as a shell's case pattern matches the command and the word
// before the cursor ('/render --format'), with the values its check admits.
struct ValueOption {
    std::string pattern;
    std::vector<std::string> choices;
};

std::vector<ValueOption> valueOptions(const std::vector<CommandNode>& nodes) {
    std::vector<ValueOption> found;
    for (const CommandNode& node : nodes)
        for (const CLI::Option* option : optionsOf(*node.app, false)) {
            if (!takesValue(*option))
                continue;
            std::vector<std::string> keys;
            for (const std::string& name : optionNames(*option))
                keys.push_back(shellQuoted(path(node) + " " + name));
            found.push_back({joined(keys, "|"), choicesOf(*option)});
        }
    return found;
}

std::string bashCompletion(const std::vector<CommandNode>& nodes) {
    std::string script = "# bash completion for " + std::string(program) +
                         ", written from its command line by the build\n"
                         "_mavelo_widgets() {\n"
                         "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                         "    local at='' i words=''\n"
                         "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                         "        case \"$at/${COMP_WORDS[i]}\" in\n"
                         "            " +
                         pathCases(nodes) +
                         ") at=\"$at/${COMP_WORDS[i]}\" ;;\n"
                         "        esac\n"
                         "    done\n"
                         "    case \"$at $prev\" in\n";
    for (const auto& [pattern, choices] : valueOptions(nodes)) {
        script += "        " + pattern + ")\n            ";
        script += choices.empty()
                      ? "COMPREPLY=($(compgen -f -- \"$cur\"))"
                      : "COMPREPLY=($(compgen -W " + shellQuoted(joined(choices, " ")) + " -- \"$cur\"))";
        script += "\n            return ;;\n";
    }
    script += "    esac\n    case \"$at\" in\n";
    for (const CommandNode& node : nodes) {
        std::vector<std::string> candidates;
        for (const CLI::Option* option : optionsOf(*node.app, false))
            for (const std::string& name : optionNames(*option))
                candidates.push_back(name);
        for (const CLI::App* sub : subcommandsOf(*node.app))
            candidates.push_back(sub->get_name());
        script += "        " + shellQuoted(path(node)) + ") words=" + shellQuoted(joined(candidates, " ")) +
                  " ;;\n";
    }
    script += "    esac\n"
              "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
              "}\n"
              "complete -o default -F _mavelo_widgets " +
              std::string(program) + "\n";
    return script;
}

std::string zshCompletion(const std::vector<CommandNode>& nodes) {
    // zsh's _describe reads "name:description" (no name here holds a colon).
    auto described = [](const std::string& name, const std::string& description) {
        return shellQuoted(name + ":" + summary(description));
    };
    std::string script = "#compdef " + std::string(program) + "\n# zsh completion for " +
                         std::string(program) +
                         ", written from its command line by the build\n"
                         "local at='' i\n"
                         "local -a options commands\n"
                         "for ((i = 2; i < CURRENT; i++)); do\n"
                         "    case \"$at/${words[i]}\" in\n"
                         "        (" +
                         pathCases(nodes) +
                         ") at=\"$at/${words[i]}\" ;;\n"
                         "    esac\n"
                         "done\n"
                         "case \"$at ${words[CURRENT-1]}\" in\n";
    for (const auto& [pattern, choices] : valueOptions(nodes)) {
        std::vector<std::string> words;
        words.reserve(choices.size());
        for (const std::string& choice : choices)
            words.push_back(shellQuoted(choice));
        script += "    (" + pattern + ")\n        " +
                  (choices.empty() ? "_files" : "compadd -- " + joined(words, " ")) + "\n        return ;;\n";
    }
    script += "esac\ncase \"$at\" in\n";
    for (const CommandNode& node : nodes) {
        std::vector<std::string> options, commands;
        for (const CLI::Option* option : optionsOf(*node.app, false))
            for (const std::string& name : optionNames(*option))
                options.push_back(described(name, option->get_description()));
        for (const CLI::App* sub : subcommandsOf(*node.app))
            commands.push_back(described(sub->get_name(), sub->get_description()));
        script += "    (" + shellQuoted(path(node)) + ")\n        options=(" + joined(options, " ") +
                  ")\n        commands=(" + joined(commands, " ") + ") ;;\n";
    }
    script += "esac\n"
              "if [[ $PREFIX == -* ]]; then\n"
              "    _describe -t options option options\n"
              "elif (( ${#commands} )); then\n"
              "    _describe -t commands command commands\n"
              "else\n"
              "    _files\n"
              "fi\n";
    return script;
}

std::string fishCompletion(const std::vector<CommandNode>& nodes) {
    std::string script = "# fish completion for " + std::string(program) +
                         ", written from its command line by the build\n"
                         "function __mavelo_widgets_at\n"
                         "    set -l at ''\n"
                         "    for word in (commandline -opc)[2..-1]\n"
                         "        switch \"$at/$word\"\n"
                         "            case " +
                         [&] {
                             std::string cases;
                             for (const CommandNode& node : nodes)
                                 if (!node.words.empty())
                                     cases += (cases.empty() ? "" : " ") + shellQuoted(path(node));
                             return cases;
                         }() +
                         "\n"
                         "                set at \"$at/$word\"\n"
                         "        end\n"
                         "    end\n"
                         "    test \"$at\" = \"$argv[1]\"\n"
                         "end\n";
    const std::string command = "complete -c " + std::string(program) + " -n ";
    for (const CommandNode& node : nodes) {
        const std::string condition = shellQuoted("__mavelo_widgets_at " + shellQuoted(path(node)));
        for (const CLI::App* sub : subcommandsOf(*node.app))
            script += command + condition + " -f -a " + shellQuoted(sub->get_name()) + " -d " +
                      shellQuoted(summary(sub->get_description())) + "\n";
        for (const CLI::Option* option : optionsOf(*node.app, false)) {
            script += command + condition;
            for (const std::string& s : option->get_snames())
                script += " -s " + s;
            for (const std::string& l : option->get_lnames())
                script += " -l " + l;
            if (takesValue(*option)) {
                const std::vector<std::string> choices = choicesOf(*option);
                script += choices.empty() ? " -r -F" : " -x -a " + shellQuoted(joined(choices, " "));
            }
            script += " -d " + shellQuoted(summary(option->get_description())) + "\n";
        }
    }
    return script;
}

Status<HostError> writeManual(const CLI::App& root, const std::string& folder) {
    std::vector<CommandNode> nodes;
    collect(root, {}, nodes);
    const std::filesystem::path base(folder);
    std::error_code ec;
    for (const char* sub : {"man/man1", "completions"}) {
        std::filesystem::create_directories(base / sub, ec);
        if (ec)
            return Failure{
                HostError{exitCantCreate, "cannot create '" + (base / sub).string() + "': " + ec.message()}};
    }
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    for (const CommandNode& node : nodes)
        if (node.words.size() < 2) // a subcommand's subcommands are sections of its page
            files.emplace_back(base / "man/man1" / (pageName(node.words) + ".1"), manPage(root, node));
    files.emplace_back(base / "completions" / program, bashCompletion(nodes));
    files.emplace_back(base / "completions" / ("_" + std::string(program)), zshCompletion(nodes));
    files.emplace_back(base / "completions" / (std::string(program) + ".fish"), fishCompletion(nodes));
    for (const auto& [file, text] : files)
        if (auto written = writeFileAtomically(file.string(), text); !written)
            return written;
    return {};
}

} // namespace

Command addManualCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub =
        app.add_subcommand(std::string(manualCommand), "write the man pages and shell completions");
    sub->group("");
    auto folder = std::make_shared<std::string>();
    sub->add_option("FOLDER", *folder, "folder to write man/man1/ and completions/ into")->required();
    return {sub, [&app, &context, folder] {
                if (auto written = writeManual(app, *folder); !written)
                    return report(context.io, written.error());
                return int(exitOk);
            }};
}

} // namespace host
