// The export file against real servers: what one server gives is written,
// read back and imported into a second server, which then lists the device;
// no clear password of an operator or a device reaches the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "manager/devices/config/ConfigExport.h"
#include "manager/devices/config/KdxCfgFile.h"
#include "manager/shell/EntranceGuardServer.h"
#include "netclient/NQNetClient.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"

namespace fs = std::filesystem;

namespace {

constexpr char kOperator[] = "cfgoper";
constexpr char kPassword[] = "Zyxwv987";
constexpr char kDevicePassword[] = "DoorPw4321";

bool LoginProxy(CEntranceGuardServer* proxy, int port) {
    proxy->Server().Host = L"127.0.0.1";
    proxy->Server().TransSvrPort = static_cast<uint32_t>(port);
    std::string res;
    return proxy->Login(kOperator, kPassword, res) == 1;
}

// The reply buffer belongs to the caller and is released with delete[] after the copy. A failed
// command gives an empty text, in which the searches below find nothing.
std::string Devices(CEntranceGuardServer* proxy) {
    char* reply = nullptr;
    int length = 0;
    if (proxy->SendCommand(5, "", &reply, &length) != 0 || !reply) return "";
    std::string text(reply, static_cast<size_t>(length));
    delete[] reply;
    return text;
}

// Both servers get the same operator, so one pair of credentials logs in to either. The device is
// added to the source alone.
TEST(ConfigExportE2e, ExportFromOneServerImportsIntoAnother) {
    e2e::ServerProgram source, target;
    for (e2e::ServerProgram* s : {&source, &target}) {
        ASSERT_TRUE(s->Prepare({"VerifierIterations=4096"}));
        ASSERT_TRUE(s->Start()) << s->Log();
        e2e::TestOperator admin(s->Port(), s->CaFile());
        // The factory password must be changed before anything else.
        ASSERT_FALSE(admin.Login("admin", "quorv").empty());
        admin.Command(35, R"({"oper":"modify","id":1,"user_name":"admin","password":"Adm1n-pass","right":-1})");
        ASSERT_FALSE(admin.Login("admin", "Adm1n-pass").empty());
        const std::string added = admin.Command(35, std::string(R"({"oper":"add","user_name":")") + kOperator +
                                                        R"(","password":")" + kPassword + R"(","right":-1})");
        ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
    }
    // The port in the name keeps runs against different servers in separate directories.
    const fs::path home = fs::temp_directory_path() / ("kdx-cfg-e2e-" + std::to_string(source.Port()));
    fs::create_directories(home / "Data");
    setenv("KDX_HOME", home.c_str(), 1);
    ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);

    CEntranceGuardServer from;
    ASSERT_TRUE(LoginProxy(&from, source.Port()));
    DEVICE_UNIT dev;
    dev.Type = 3;
    // The comma and the quotation marks make the name pass through quoting on its way into the
    // file and back.
    dev.Name = L"Gate, \"north\"";
    dev.Host = L"127.0.0.1";
    dev.User = L"admin";
    dev.Password = L"DoorPw4321";
    dev.RtspPort = 10554;
    dev.HttpPort = 10080;
    ASSERT_EQ(from.AddDevices(&dev), 0);

    const std::string path = (home / "KDXManager Config.cfg").string();
    ProxyCfgLink fromLink(&from);
    ASSERT_TRUE(CConfigExport(&fromLink, 0x01000105).ExportConfig(path, 0x10F));

    std::ifstream in(path, std::ios::binary);
    // Read as raw bytes, since CfgContentFromFile has to turn the file into its content before
    // anything can be parsed.
    const std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
    std::vector<uint8_t> content;
    ASSERT_EQ(CfgContentFromFile(file, &content), CfgReadError::None);
    CfgContent parsed;
    ASSERT_TRUE(ParseCfgContent(content, &parsed));
    std::vector<uint32_t> types;
    for (const auto& s : parsed.sections) types.push_back(s.type);
    // Compares the order of the sections as well as their presence.
    EXPECT_EQ(types, (std::vector<uint32_t>{1, 2, 4, 0x108, 0x100}));
    const std::string text(content.begin(), content.end());
    // The operator and the device name must be found first: they show that the content is readable
    // text, which gives the two password searches below their meaning.
    EXPECT_NE(text.find(kOperator), std::string::npos);
    EXPECT_NE(text.find("north"), std::string::npos);
    EXPECT_EQ(text.find(kPassword), std::string::npos);
    EXPECT_EQ(text.find(kDevicePassword), std::string::npos);  // emptied on export

    CEntranceGuardServer to;
    ASSERT_TRUE(LoginProxy(&to, target.Port()));
    // The target must lack the device before the import, otherwise finding it afterwards would
    // prove nothing.
    EXPECT_EQ(Devices(&to).find("north"), std::string::npos);
    ProxyCfgLink toLink(&to);
    // The mask is the export's 0x10F without the bit 0x08, so the import asks for less than the
    // file was written with.
    EXPECT_TRUE(CConfigExport(&toLink, 0x01000105).ImportConfig(path, 0x107));
    EXPECT_NE(Devices(&to).find("north"), std::string::npos) << Devices(&to) << target.Log();

    // A failed ASSERT returns from the test earlier and leaves the directory in place; a failed
    // EXPECT still gets here.
    fs::remove_all(home);
}

}  // namespace
