// The XML writer: exact bytes for the small shapes, a door-command-like tree
// read back by a real parser (xmllint), and a text too long for the buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "manager/controls/XmlDocument.h"

namespace {

std::string Written(const XmlDocument& doc, int* n = nullptr) {
    char* out = nullptr;
    const int len = doc.Serialize(&out);
    if (n) *n = len;
    if (!out) return "<none>";
    std::string s(out, len > 0 ? static_cast<size_t>(len) : 0);
    EXPECT_EQ(out[len], '\0');
    std::free(out);
    return s;
}

TEST(XmlWriter, SmallShapesGiveTheirExactBytes) {
    {
        // A null parent means the root. A container breaks the line after its start tag and after
        // each child, while a text element stays on one line; nothing follows the root's end tag.
        XmlDocument doc;
        doc.Root()->name = "a";
        doc.AddElement(nullptr, "b", XmlNode::kText, "1");
        EXPECT_EQ(Written(doc), "<a>\r\n<b>1</b>\r\n</a>");
    }
    {
        XmlDocument doc;
        doc.Root()->name = "a";
        doc.AddElement(nullptr, "b", XmlNode::kEmpty);
        EXPECT_EQ(Written(doc), "<a>\r\n<b />\r\n</a>");
    }
    {
        XmlDocument doc;
        doc.Root()->name = "a";
        doc.Root()->kind = XmlNode::kEmpty;
        int n = 0;
        EXPECT_EQ(Written(doc, &n), "<a />");
        EXPECT_EQ(n, 5);
    }
    {
        // A container without children keeps both tags, unlike the kEmpty kind above.
        XmlDocument doc;
        doc.Root()->name = "a";
        EXPECT_EQ(Written(doc), "<a>\r\n</a>");
    }
    {
        // Nested containers; kind values other than 0 and 2 carry text.
        XmlDocument doc;
        doc.Root()->name = "r";
        XmlNode* c = doc.AddElement(nullptr, "c");
        doc.AddElement(c, "t", 7, "x");
        EXPECT_EQ(Written(doc), "<r>\r\n<c>\r\n<t>x</t>\r\n</c>\r\n</r>");
        doc.Clear(c);  // descendants only
        EXPECT_EQ(Written(doc), "<r>\r\n<c>\r\n</c>\r\n</r>");
        // The cursor points at a node that the next call removes, so it has to be reset along with
        // the tree or it would dangle.
        doc.current = c;
        doc.Clear(nullptr);  // the root's children and the cursors
        EXPECT_EQ(doc.current, nullptr);
        EXPECT_EQ(Written(doc), "<r>\r\n</r>");
    }
}

TEST(XmlWriter, OutputIsWellFormedForARealParser) {
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint (libxml2-utils) missing";
    XmlDocument doc;
    doc.Root()->name = "DoorControl";
    XmlNode* door = doc.AddElement(nullptr, "Door");
    doc.AddElement(door, "Index", XmlNode::kText, "1");
    doc.AddElement(door, "Mode", XmlNode::kText, "KeepOpen");
    doc.AddElement(door, "Schedule");
    doc.AddElement(nullptr, "Reserved", XmlNode::kEmpty);
    char* out = nullptr;
    const int n = doc.Serialize(&out);
    ASSERT_GT(n, 0);
    // The process number in the name keeps test runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("kdx-xml-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "door.xml";
    // Binary mode keeps the CR LF pairs as written, and n leaves the end mark out of the file. The
    // temporary stream closes at the end of the statement, so the file is complete before xmllint
    // opens it.
    std::ofstream(file, std::ios::binary).write(out, n);
    std::free(out);
    // The query runs only if the first call found the document well formed. Its answer goes to a
    // file because std::system gives back just a status.
    const std::string cmd = "xmllint --noout " + file.string() +
                            " && xmllint --xpath 'string(/DoorControl/Door/Mode)' " + file.string() + " > " +
                            (dir / "mode.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream mode(dir / "mode.txt");
    std::string text((std::istreambuf_iterator<char>(mode)), std::istreambuf_iterator<char>());
    // Cuts the line end that the tool prints. For an empty answer find_last_not_of gives npos,
    // npos + 1 wraps to 0, and the comparison fails cleanly instead of throwing.
    EXPECT_EQ(text.substr(0, text.find_last_not_of("\n") + 1), "KeepOpen");
    // Only direct children of the root count: Door and Reserved make 2, while Index, Mode and
    // Schedule lie one level deeper.
    const std::string count =
        "xmllint --xpath 'count(/DoorControl/*)' " + file.string() + " > " + (dir / "count.txt").string();
    ASSERT_EQ(std::system(count.c_str()), 0);
    std::ifstream cf(dir / "count.txt");
    std::string c((std::istreambuf_iterator<char>(cf)), std::istreambuf_iterator<char>());
    EXPECT_EQ(c.substr(0, c.find_last_not_of("\n") + 1), "2");
    std::filesystem::remove_all(dir);
}

TEST(XmlWriter, TextTooLongForTheBufferIsRefused) {
    XmlDocument doc;
    doc.Root()->name = "a";
    // The text alone is as long as the buffer, so no room is left for the tags and the end mark.
    doc.AddElement(nullptr, "b", XmlNode::kText, std::string(XmlDocument::kBufferSize, 'x'));
    char* out = nullptr;
    EXPECT_EQ(doc.Serialize(&out), -1);
    EXPECT_EQ(out, nullptr);

    // Exactly full but for the end mark still fits.
    XmlDocument fits;
    fits.Root()->name = "a";
    fits.Root()->kind = XmlNode::kText;
    fits.Root()->text = std::string(XmlDocument::kBufferSize - 1 - 7, 'y');  // "<a>" + "</a>" = 7
    int n = 0;
    EXPECT_EQ(Written(fits, &n).size(), XmlDocument::kBufferSize - 1);
}

}  // namespace
