#include "manager/shell/EntranceGuardServer.h"

CEntranceGuardServer* g_pEntranceGuardServer = nullptr;

CEntranceGuardServer::CEntranceGuardServer() = default;

CEntranceGuardServer::~CEntranceGuardServer() { running_ = false; }

unsigned CEntranceGuardServer::EventSubscribeThread() { return 0; }
