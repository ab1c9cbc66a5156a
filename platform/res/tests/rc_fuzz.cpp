// Fuzz target: the resource-script parser and code generator.
#include "platform/res/src/rc/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // One include exists; every resource file reads as a few bytes.
    auto reader = [](const std::string& wanted, const std::string&, std::string& path, std::string& bytes) {
        if (wanted == "resource.h") {
            path = wanted;
            bytes = "#define IDD_X 100\n#define IDC_Y (IDD_X+1)\n";
            return true;
        }
        if (wanted.find(".h") != std::string::npos) return false;
        path = wanted;
        bytes = "\x89PNG";
        return true;
    };
    kdx::rc::Script script;
    std::string error, cpp;
    if (kdx::rc::ParseScript(text, "fuzz.rc", reader, script, error))
        kdx::rc::GenerateCpp(script, "fuzz", false, reader, cpp, error);
    return 0;
}
