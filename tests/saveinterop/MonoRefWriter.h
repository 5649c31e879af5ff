// MonoRefWriter.h — compiles and runs RefWriter.cs (the .NET reference writer) under Mono.
// Used by the interoperability tests and the save-file benchmark. Everything it makes lives in
// one temporary folder that Cleanup removes.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace monoref {

// Runs a shell command, returns its exit status and its standard output in `out`.
inline int Run(const std::string& command, std::string* out = nullptr) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (out) out->append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool Have(const char* tool) { return Run(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0; }

struct RefWriter {
    std::string dir;    // temporary folder holding the program and the files of one run
    std::string exe;    // dir + "/Assembly-CSharp.exe"
    std::string error;  // why it is not available; empty when ready

    bool ok() const { return error.empty(); }

    // mono RefWriter.exe ARGS; returns the exit status, output in `out`, errors folded in.
    int Call(const std::string& args, std::string* out = nullptr) const {
        return Run("mono " + exe + " " + args + " 2>&1", out);
    }

    void Cleanup() {
        if (!dir.empty()) Run("rm -rf '" + dir + "'");
        dir.clear();
    }
};

// The output is named Assembly-CSharp.exe so the assembly's full name is
// "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null", the game module's.
inline RefWriter Compile(const std::string& source) {
    RefWriter w;
    if (!Have("mcs") || !Have("mono")) {
        w.error = "mcs or mono is not installed (scripts/setup installs mono-mcs and mono-runtime)";
        return w;
    }
    char pattern[] = "/tmp/busgame-refwriter-XXXXXX";
    if (!::mkdtemp(pattern)) {
        w.error = "cannot make a temporary folder";
        return w;
    }
    w.dir = pattern;
    w.exe = w.dir + "/Assembly-CSharp.exe";
    std::string log;
    if (Run("mcs -nologo -optimize+ -out:" + w.exe + " '" + source + "' 2>&1", &log) != 0)
        w.error = "mcs failed: " + log;
    return w;
}

}  // namespace monoref
