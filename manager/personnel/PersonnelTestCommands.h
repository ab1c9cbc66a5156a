#pragma once
// The personnel windows' verbs of the client's test hook (names "person-..."):
// each drives the windows through the messages a click or key would send and
// answers what the windows show. Registered once by the frame when it makes
// the personnel pages; built with KDX_TEST_VERBS only (without them the
// stand-in registers nothing).
class CEGManagePane;
class CDeviceCard;

void RegisterPersonnelTestCommands(CEGManagePane* personnel, CDeviceCard* cards);
