#pragma once
// The personnel windows' verbs of the client's test hook (names "person-..."):
// each drives the windows through the messages a click or key would send and
// answers what the windows show. Registered once by the frame when it makes
// the personnel pages, with the hook's registration (kdxtest::RegisterTestCommand).
#include <string>

#include "manager/shell/TestCommands.h"

class CEGManagePane;
class CDeviceCard;

using TestCommandRegistrar = void (*)(const std::string& verb, kdxtest::TestCommand handler);
void RegisterPersonnelTestCommands(CEGManagePane* personnel, CDeviceCard* cards, TestCommandRegistrar registrar);
