// kdx_rc: compiles a resource script into C++ tables at build time, and
// checks that the scripts one program compiles do not define an id twice.
//
//   kdx_rc --module NAME [--program] --output OUT.cpp [--depfile OUT.d] SCRIPT.rc
//   kdx_rc --check-ids --module NAME --output STAMP [--depfile STAMP.d] SCRIPT.rc...
//
// File names in scripts are Windows-style ("res\\Check.png"): backslashes
// become slashes and each component is matched without regard to case.
#include "platform/res/src/rc/script.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// 64 MiB, applied by ReadBounded to the scripts themselves as well as to the files they name.
constexpr size_t kMaxResourceFile = 64u << 20;

bool IsFile(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `dir`/`rel`, each component of `rel` matched case-insensitively.
std::string Resolve(const std::string& dir, std::string rel) {
    // Done before the test for a leading slash, so a name that starts with a backslash also counts
    // as absolute and ignores dir.
    for (auto& c : rel)
        if (c == '\\') c = '/';
    std::string base = !rel.empty() && rel[0] == '/' ? "" : dir;
    std::string exact = base.empty() ? rel : base + "/" + rel;
    // The spelling as given is tried first, which avoids listing directories and prefers an exact
    // match over one that differs in case.
    if (IsFile(exact)) return exact;
    // Walks down from the base and takes the spelling found on disk. For dir "ui" and rel
    // "Res\Check.PNG", with ui/res/check.png on disk, cur goes from "ui" to "ui/res" to
    // "ui/res/check.png".
    std::string cur = base.empty() ? "/" : base;
    std::stringstream parts(rel);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == ".") continue;
        std::string found;
        if (DIR* d = opendir(cur.c_str())) {
            while (dirent* e = readdir(d))
                if (strcasecmp(e->d_name, part.c_str()) == 0) {
                    // The first entry that matches wins, in whatever order the directory lists
                    // them.
                    found = e->d_name;
                    break;
                }
            closedir(d);
        }
        if (found.empty()) return {};
        cur = cur == "/" ? "/" + found : cur + "/" + found;
    }
    return IsFile(cur) ? cur : std::string();
}

bool ReadBounded(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // The size is checked before memory is set aside for it. A failed tellg gives a negative size
    // and is refused here too; an empty file passes and yields an empty string.
    if (size < 0 || static_cast<size_t>(size) > kMaxResourceFile) return false;
    in.seekg(0);
    out.assign(static_cast<size_t>(size), '\0');
    return static_cast<bool>(in.read(out.data(), size));
}

std::string DepEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '#') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

int Usage() {
    std::cerr << "usage: kdx_rc --module NAME [--program] --output OUT.cpp [--depfile OUT.d] SCRIPT.rc\n"
                 "       kdx_rc --check-ids --module NAME --output STAMP [--depfile STAMP.d] SCRIPT.rc...\n";
    // Wrong usage exits with 2, failures while processing with 1.
    return 2;
}

bool WriteDepfile(const std::string& depfile, const std::string& output, const std::vector<std::string>& deps) {
    if (depfile.empty()) return true;
    std::ofstream d(depfile);
    d << DepEscape(output) << ":";
    for (const auto& p : deps) d << " " << DepEscape(p);
    d << "\n";
    return static_cast<bool>(d);
}

}  // namespace

int main(int argc, char** argv) {
    std::string module, output, depfile;
    std::vector<std::string> inputs;
    bool program = false, checkIds = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again as an input. False when the option is the last argument.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (a == "--module") {
            if (!value(module)) return Usage();
        } else if (a == "--output") {
            if (!value(output)) return Usage();
        } else if (a == "--depfile") {
            if (!value(depfile)) return Usage();
        } else if (a == "--program")
            program = true;
        else if (a == "--check-ids")
            checkIds = true;
        else if (!a.empty() && a[0] != '-')
            inputs.push_back(a);
        else
            return Usage();
    }
    // Compiling takes exactly one script; checking ids takes one or more.
    if (module.empty() || output.empty() || inputs.empty() || (!checkIds && inputs.size() != 1)) return Usage();

    std::vector<std::string> deps;
    // Shared by parsing, code generation and the id check, so files opened by each of them end up
    // in deps and later in the depfile. A file is recorded only after it was read in full.
    kdx::rc::FileReader reader = [&](const std::string& wanted, const std::string& fromDir, std::string& path,
                                     std::string& bytes) {
        path = Resolve(fromDir, wanted);
        if (path.empty() || !ReadBounded(path, bytes)) return false;
        deps.push_back(path);
        return true;
    };

    std::vector<kdx::rc::ScriptFile> scripts;
    for (const std::string& input : inputs) {
        deps.push_back(input);
        std::string text, error;
        if (!ReadBounded(input, text)) {
            std::cerr << input << ": cannot read\n";
            return 1;
        }
        kdx::rc::ScriptFile file{input, {}};
        if (!kdx::rc::ParseScript(text, input, reader, file.script, error)) {
            std::cerr << error << "\n";
            return 1;
        }
        scripts.push_back(std::move(file));
    }

    std::string result;
    if (checkIds) {
        const std::vector<std::string> clashes = kdx::rc::FindIdClashes(scripts, reader);
        if (!clashes.empty()) {
            // Removes the stamp of an earlier run, so a build that looks at the file does not take
            // the failed check for a finished one.
            std::remove(output.c_str());
            for (const auto& c : clashes) std::cerr << module << ": " << c << "\n";
            std::cerr << module << ": " << clashes.size() << " resource id(s) defined twice; give one of each pair "
                      << "another id\n";
            return 1;
        }
        result = "resource ids of " + module + " checked\n";
    } else {
        std::string error;
        if (!kdx::rc::GenerateCpp(scripts.front().script, module, program, reader, result, error)) {
            std::cerr << error << "\n";
            return 1;
        }
    }
    // Opened only now, so a script that fails to parse or generate leaves an earlier output as it
    // was.
    std::ofstream out(output, std::ios::binary);
    out << result;
    if (!out) {
        std::cerr << output << ": cannot write\n";
        return 1;
    }
    out.close();
    if (!WriteDepfile(depfile, output, deps)) {
        std::cerr << depfile << ": cannot write\n";
        return 1;
    }
    return 0;
}
