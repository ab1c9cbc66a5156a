// The display's default renderer.
#include "netclient/core/ClientSession.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/render/Render.h"

std::unique_ptr<Render> CAVDisplay::DefaultRenderer(ClientSession& /*session*/) { return nullptr; }
