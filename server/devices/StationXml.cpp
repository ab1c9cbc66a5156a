/*
 * Turns a station's XML replies into result codes, JSON members and group records. Each parser
 * builds its own document, takes the root whatever its name, and looks up direct children by name.
 * A missing or empty child is skipped, so its member is absent from the reply; text that does not
 * parse gives the failure value.
 */
#include "server/devices/StationXml.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

#include "common/json/ZBJson.h"
#include "server/db/tables/TableText.h"
#include "server/devices/DoorConfig.h"

namespace {
// The element belongs to doc, so doc must outlive each use of it.
const tinyxml2::XMLElement* Root(tinyxml2::XMLDocument& doc, const std::string& text) {
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) return nullptr;
    return doc.RootElement();
}

// Null both for a missing child and for one without text, such as <schid/>.
const char* ChildText(const tinyxml2::XMLElement* parent, const char* name) {
    const tinyxml2::XMLElement* e = parent->FirstChildElement(name);
    return e ? e->GetText() : nullptr;
}
}  // namespace

int ReadResCode(const std::string& replyText) {
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = Root(doc, replyText);
    const char* text = root ? ChildText(root, "ResCode") : nullptr;
    if (!text) return -1;  // no code, or an empty one: a malformed reply, not success
    // The sign is turned to match the library's results: a ResCode of 401 becomes -401, which
    // SessionEnded recognises.
    return std::strcmp(text, "0") == 0 ? 0 : -std::atoi(text);
}

int ParseCardGroups(const std::string& xml, ZBJson* reply, PERSON_GROUP_UNIT* records, int* nameRefused) {
    constexpr int kMaxGroups = 100;
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = Root(doc, xml);
    if (!root) return -1;
    ZBJson list;
    auto* items = static_cast<ZBJsonArray*>(list.addArray("list"));
    int count = 0;
    // count advances even for a group with none of the known children, which keeps list items and
    // records at the same index. Record fields without a child keep the caller's values, so
    // callers pass zeroed records.
    for (const tinyxml2::XMLElement* g = root->FirstChildElement("group"); g && count < kMaxGroups;
         g = g->NextSiblingElement("group"), ++count) {
        ZBJson* item = items ? items->addItem() : nullptr;
        PERSON_GROUP_UNIT* rec = records ? records + count : nullptr;
        if (const char* t = ChildText(g, "groupid")) {
            if (item) item->addNumber("groupid", std::atoi(t));
            if (rec) rec->id = std::atoi(t);
        }
        if (const char* t = ChildText(g, "schid")) {
            if (item) item->addNumber("schid", std::atoi(t));
            if (rec) rec->schid = std::atoi(t);
        }
        if (const char* t = ChildText(g, "groupName")) {
            if (item) item->addString("groupname", t);
            // FitField comes before the nameRefused test so that the name is stored even when
            // nobody counts refusals. The JSON item has the full name either way.
            if (rec && !kdx::tables::FitField(rec->name, t) && nameRefused) ++*nameRefused;
        }
    }
    if (reply) reply->addString("data", list.writeBuffer());
    return count;
}

bool ParseDoorConfig(const std::string& xml, ZBJson* reply) {
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = Root(doc, xml);
    if (!root) return false;
    // reply must not be null here, unlike in ParseCardGroups.
    for (const DoorConfigKey& k : DoorConfigKeyMap)
        if (const char* t = ChildText(root, k.configName)) reply->addString(k.jsonKey, t);
    return true;
}

bool ParseIndexedSettings(const std::string& xml, int first, const char* prefix, ZBJson* reply) {
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = Root(doc, xml);
    if (!root) return false;
    for (int i = 0; i < 10; ++i) {
        // With first 15200 and prefix "schedule_", the child P15203 becomes the member schedule_3.
        const std::string code = "P" + std::to_string(first + i);
        if (const char* t = ChildText(root, code.c_str())) reply->addString((prefix + std::to_string(i)).c_str(), t);
    }
    return true;
}
