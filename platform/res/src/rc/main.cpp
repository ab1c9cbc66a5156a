// kdx_rc: compiles a resource script into C++ tables at build time.
//
//   kdx_rc --module NAME [--program] --output OUT.cpp [--depfile OUT.d] SCRIPT.rc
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

constexpr size_t kMaxResourceFile = 64u << 20;

bool IsFile(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `dir`/`rel`, each component of `rel` matched case-insensitively.
std::string Resolve(const std::string& dir, std::string rel) {
    for (auto& c : rel)
        if (c == '\\') c = '/';
    std::string base = !rel.empty() && rel[0] == '/' ? "" : dir;
    std::string exact = base.empty() ? rel : base + "/" + rel;
    if (IsFile(exact)) return exact;
    std::string cur = base.empty() ? "/" : base;
    std::stringstream parts(rel);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == ".") continue;
        std::string found;
        if (DIR* d = opendir(cur.c_str())) {
            while (dirent* e = readdir(d))
                if (strcasecmp(e->d_name, part.c_str()) == 0) {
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
    std::cerr << "usage: kdx_rc --module NAME [--program] --output OUT.cpp [--depfile OUT.d] SCRIPT.rc\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string module, output, depfile, input;
    bool program = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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
        else if (!a.empty() && a[0] != '-' && input.empty())
            input = a;
        else
            return Usage();
    }
    if (module.empty() || output.empty() || input.empty()) return Usage();

    std::vector<std::string> deps{input};
    kdx::rc::FileReader reader = [&](const std::string& wanted, const std::string& fromDir, std::string& path,
                                     std::string& bytes) {
        path = Resolve(fromDir, wanted);
        if (path.empty() || !ReadBounded(path, bytes)) return false;
        deps.push_back(path);
        return true;
    };

    std::string text;
    if (!ReadBounded(input, text)) {
        std::cerr << input << ": cannot read\n";
        return 1;
    }
    kdx::rc::Script script;
    std::string error, cpp;
    if (!kdx::rc::ParseScript(text, input, reader, script, error) ||
        !kdx::rc::GenerateCpp(script, module, program, reader, cpp, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    std::ofstream out(output, std::ios::binary);
    out << cpp;
    if (!out) {
        std::cerr << output << ": cannot write\n";
        return 1;
    }
    if (!depfile.empty()) {
        std::ofstream d(depfile);
        d << DepEscape(output) << ":";
        for (const auto& p : deps) d << " " << DepEscape(p);
        d << "\n";
    }
    return 0;
}
