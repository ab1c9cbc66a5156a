// Resources defined twice, with different content, by the scripts of one
// program.
#include <map>
#include <set>

#include "platform/res/src/rc/script.h"

namespace kdx::rc {
namespace {

std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return out;
}

std::string NameText(const Name& n) { return n.id >= 0 ? std::to_string(n.id) : "\"" + Narrow(n.text) + "\""; }

// What a dialog shows: its generated table alone, which holds every field.
std::string DialogContent(const Dialog& d) {
    Script one;
    one.dialogs.push_back(d);
    std::string cpp, error;
    auto none = [](const std::string&, const std::string&, std::string&, std::string&) { return false; };
    GenerateCpp(one, "m", false, none, cpp, error);
    return cpp;
}

std::string MenuContent(const Menu& m) {
    const std::vector<uint8_t> bytes = MenuTemplateBytes(m.items);
    return std::string(bytes.begin(), bytes.end());
}

std::string FileContent(const FileResource& f, const FileReader& reader) {
    std::string path, bytes;
    // A missing file is the code generator's error; here its name stands in.
    return reader(f.path, f.fromDir, path, bytes) ? "bytes:" + bytes : "missing:" + f.path;
}

std::string TypeText(const Name& type) {
    switch (type.id) {
    case 1: return "cursor";
    case 2: return "bitmap";
    case 3: return "icon";
    case 10: return "rcdata";
    default: return type.id >= 0 ? "type " + std::to_string(type.id) : Narrow(type.text);
    }
}

struct Seen {
    const std::string* path;
    std::string content;
};

class Collector {
public:
    void Add(const std::string& what, const std::string& path, std::string content) {
        auto it = seen_.find(what);
        if (it == seen_.end()) {
            seen_.emplace(what, Seen{&path, std::move(content)});
            return;
        }
        if (it->second.content == content) return;
        // One line per pair of scripts, however often the id comes again.
        const std::string line = what + " differs between " + *it->second.path + " and " + path;
        if (reported_.emplace(line).second) clashes_.push_back(line);
    }
    std::vector<std::string> Take() { return std::move(clashes_); }

private:
    std::map<std::string, Seen> seen_;
    std::set<std::string> reported_;
    std::vector<std::string> clashes_;
};

}  // namespace

std::vector<std::string> FindIdClashes(const std::vector<ScriptFile>& scripts, const FileReader& reader) {
    Collector c;
    for (const ScriptFile& f : scripts) {
        const Script& s = f.script;
        for (const auto& [id, text] : s.strings)
            c.Add("string " + std::to_string(id), f.path,
                  std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)));
        // The lookups of dialogs and menus do not look at the language.
        for (const Dialog& d : s.dialogs) c.Add("dialog " + NameText(d.name), f.path, DialogContent(d));
        for (const Menu& m : s.menus) c.Add("menu " + NameText(m.name), f.path, MenuContent(m));
        for (const FileResource& r : s.files)
            c.Add(TypeText(r.type) + " " + NameText(r.name) + " (language " + std::to_string(r.language) + ")", f.path,
                  FileContent(r, reader));
    }
    return c.Take();
}

}  // namespace kdx::rc
