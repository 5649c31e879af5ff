/*
 * Reads a command line against a table of entries, each holding a name, its help and a function
 * that checks and stores the value. The builder methods fill the table, parse walks the arguments
 * and calls the matching functions, and usage prints the same table. An entry's function answers
 * with an empty string for success or with a description of what it takes, which parse turns into
 * the error line. The functions write through references, so the targets must outlive the call to
 * parse.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cli {

std::optional<long long> wholeNumber(std::string_view text, long long lo, long long hi) {
    long long n = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no leading blanks and takes no '+', and it stops at the first foreign
    // character: for "12abc" ptr rests on 'a', not on end, so the text is refused. A number too
    // large for long long sets ec.
    auto [ptr, ec] = std::from_chars(text.data(), end, n, 10);
    if (text.empty() || ec != std::errc() || ptr != end || n < lo || n > hi) return std::nullopt;
    return n;
}

std::optional<double> realNumber(std::string_view text, double lo, double hi) {
    double d = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, d, std::chars_format::general);
    // The finite check is needed besides the range: from_chars accepts "nan", and both comparisons
    // with a NaN are false, so it would pass as in range. Exponents are fine here: "1e3" gives
    // 1000.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(d) || d < lo || d > hi) return std::nullopt;
    return d;
}

// Prints a bound without trailing zeros: 1e6 becomes "1000000" and 0.5 stays "0.5".
static std::string shortNumber(double d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", d);
    return text;
}

Parser::Parser(std::string program, std::string synopsis) : program_(std::move(program)), synopsis_(std::move(synopsis)) {}

// The returned reference is valid until the next add, since a growing vector may move its entries;
// callers adjust the entry at once and drop it.
Parser::Entry& Parser::add(Entry e) {
    e.indent = indent_;
    entries_.push_back(std::move(e));
    return entries_.back();
}

Parser& Parser::flag(const std::string& name, bool& target, const std::string& help) {
    Entry& e = add({name, "", help, [&target](std::string_view) { target = true; return std::string(); }});
    e.takesValue = false;
    return *this;
}

Parser& Parser::real(const std::string& name, double& target, double lo, double hi, const std::string& value,
                     const std::string& help) {
    const std::string takes = "a number from " + shortNumber(lo) + " to " + shortNumber(hi);
    return option(name, value, help, [&target, lo, hi, takes](std::string_view v) -> std::string {
        auto d = realNumber(v, lo, hi);
        if (!d) return takes;
        target = *d;
        return {};
    });
}

Parser& Parser::text(const std::string& name, std::string& target, const std::string& value, const std::string& help) {
    return option(name, value, help, [&target](std::string_view v) -> std::string {
        if (v.empty()) return "a value that is not empty";
        target = std::string(v);
        return {};
    });
}

Parser& Parser::choice(const std::string& name, int& target, std::vector<std::pair<std::string, int>> words,
                       const std::string& help) {
    std::string list;
    // Four words read "debug, info, warning or error" in the error text; the loop below joins them
    // as "debug|info|warning|error" for the help.
    for (size_t i = 0; i < words.size(); ++i) list += (i ? (i + 1 == words.size() ? " or " : ", ") : "") + words[i].first;
    std::string value;
    for (size_t i = 0; i < words.size(); ++i) value += (i ? "|" : "") + words[i].first;
    return option(name, value, help, [&target, words, list](std::string_view v) -> std::string {
        for (const auto& [word, n] : words)
            if (v == word) {
                target = n;
                return {};
            }
        return list;
    });
}

Parser& Parser::option(const std::string& name, const std::string& value, const std::string& help, Apply apply) {
    add({name, value, help, std::move(apply)});
    return *this;
}

// Any word is accepted as it stands; the name serves the help and the message about a missing
// argument.
Parser& Parser::positional(const std::string& name, std::string& target, const std::string& help) {
    Entry& e = add({name, "", help, [&target](std::string_view v) { target = std::string(v); return std::string(); }});
    e.positional = true;
    return *this;
}

Parser& Parser::indent(int spaces) {
    // Adds to the current indent, so a negative number moves back out.
    indent_ += spaces;
    return *this;
}

int Parser::refuse(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), message.c_str());
    return 2;
}

int Parser::parse(int argc, const char* const* argv) {
    size_t nextPositional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Acts as soon as it is reached: options before it have already been applied, and a bad
        // one before it has already ended the parse with 2.
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
        Entry* entry = nullptr;
        // A lone "-" has size 1 and therefore counts as a positional word.
        if (arg.size() > 1 && arg[0] == '-') {
            for (auto& e : entries_)
                if (!e.positional && e.name == arg) entry = &e;
            if (!entry) return refuse("unknown option " + std::string(arg) + " (see --help)");
        } else {
            while (nextPositional < entries_.size() && !entries_[nextPositional].positional) ++nextPositional;
            if (nextPositional == entries_.size()) return refuse("unexpected argument '" + std::string(arg) + "' (see --help)");
            entry = &entries_[nextPositional++];
            entry->apply(arg);
            entry->given = true;
            continue;
        }
        std::string_view value;
        if (entry->takesValue) {
            if (i + 1 >= argc) return refuse(entry->name + " needs a value (" + entry->value + ")");
            // The next word is taken whatever it looks like, so a negative number works as a
            // value, and "--help" in this place is a value too.
            value = argv[++i];
        }
        if (std::string takes = entry->apply(value); !takes.empty())
            return refuse(entry->name + " takes " + takes + ", not '" + std::string(value) + "'");
        entry->given = true;
    }
    // Checked after the whole line is read, as options and positional words may be mixed; each
    // declared positional is required.
    for (const auto& e : entries_)
        if (e.positional && !e.given) return refuse("missing " + e.name + " (see --help)");
    return -1;
}

// Tells a value that was typed from a default left in the target; an unknown name answers false.
bool Parser::given(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.name == name) return e.given;
    return false;
}

std::string Parser::usage() const {
    std::string out = "usage: " + program_ + " " + synopsis_ + "\n";
    for (const auto& e : entries_) {
        std::string left = std::string(2 + e.indent, ' ') + e.name + (e.value.empty() || e.positional ? "" : " " + e.value);
        // Help starts at column 22: "  --port P" has 10 characters and gets 12 blanks, while a
        // left part of 22 or more is followed by two.
        if (left.size() < 22) left.resize(22, ' ');
        else left += "  ";
        std::string help = e.help;  // continuation lines line up under the first
        for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
            help.insert(at + 1, std::string(22, ' '));
        out += left + help + "\n";
    }
    // "  --help" is eight characters long, so replacing the first eight of 22 blanks keeps the
    // text in the help column.
    out += std::string(22, ' ').replace(0, 8, "  --help") + "this text\n";
    return out;
}

}  // namespace cli
