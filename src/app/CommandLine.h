// CommandLine.h - the command lines of the game's executables (bus-game, bus-save, ...): a
// table of options, one line each, read strictly before anything runs.
//
//     cli::Parser p("bus-game", "[options]");
//     p.flag("--headless", cfg.headless, "run without a window (virtual clock)");
//     p.integer("--frames", frames, 0, INT_MAX, "N", "run N frames, then quit");
//     p.real("--seconds", seconds, 0, 1e6, "S", "run S seconds, then quit");
//     if (int status = p.parse(argc, argv); status >= 0) return status;
//
// A number is taken only whole ("12", not "12abc", "1e3" or " 12") and inside its range; a
// real number must be finite. The first bad option or value ends the parse with one line on
// standard error that names the option and what it takes, and the status 2; --help prints the
// table and the status 0.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// `text` as a whole decimal number (an optional leading '-') inside [lo, hi]; none otherwise.
std::optional<long long> wholeNumber(std::string_view text, long long lo, long long hi);
// `text` as a finite decimal number inside [lo, hi]; none otherwise (also for "nan" and "inf").
std::optional<double> realNumber(std::string_view text, double lo, double hi);

class Parser {
public:
    // Reads the option's value (empty for a flag); returns an error text, empty when taken.
    using Apply = std::function<std::string(std::string_view value)>;

    Parser(std::string program, std::string synopsis);

    Parser& flag(const std::string& name, bool& target, const std::string& help);
    template <class Int>
    Parser& integer(const std::string& name, Int& target, long long lo, long long hi, const std::string& value,
                    const std::string& help) {
        const std::string takes = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return option(name, value, help, [&target, lo, hi, takes](std::string_view v) -> std::string {
            auto n = wholeNumber(v, lo, hi);
            if (!n) return takes;
            target = static_cast<Int>(*n);
            return {};
        });
    }
    Parser& real(const std::string& name, double& target, double lo, double hi, const std::string& value,
                 const std::string& help);
    Parser& text(const std::string& name, std::string& target, const std::string& value, const std::string& help);
    // One of the listed words, each mapped to its value.
    Parser& choice(const std::string& name, int& target, std::vector<std::pair<std::string, int>> words,
                   const std::string& help);
    // Any other kind of value: `apply` checks and stores it.
    Parser& option(const std::string& name, const std::string& value, const std::string& help, Apply apply);
    // A word that is not an option, in order (bus-save's command and file).
    Parser& positional(const std::string& name, std::string& target, const std::string& help);
    // Help layout: the options added next are indented by `spaces` more (sub-options).
    Parser& indent(int spaces);

    // Reads the command line. Returns -1 when the program goes on, 0 after --help (the table
    // printed), 2 after a bad command line (one line printed on standard error).
    int parse(int argc, const char* const* argv);
    int parse(int argc, char** argv) { return parse(argc, const_cast<const char* const*>(argv)); }

    bool given(std::string_view name) const;
    std::string usage() const;
    // Prints "<program>: <message>" on standard error and returns 2, for checks between options.
    int refuse(const std::string& message) const;

private:
    struct Entry {
        std::string name, value, help;
        Apply apply;
        bool takesValue = true;
        bool positional = false;
        int indent = 0;
        bool given = false;
    };
    Entry& add(Entry e);
    std::string program_, synopsis_;
    std::vector<Entry> entries_;
    int indent_ = 0;
};

}  // namespace cli
