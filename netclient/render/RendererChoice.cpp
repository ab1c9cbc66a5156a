// The display's default renderer: Direct3D 9 when the session asks for it and
// a device can be made on its window, else DirectDraw 7.
#include "netclient/core/ClientSession.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/render/D3DShow.h"
#include "netclient/render/DirectDrawRender.h"

std::unique_ptr<Render> CAVDisplay::DefaultRenderer(ClientSession& session) {
    if (session.param.tryRGBfirst) {
        auto d3d = std::make_unique<CNQD3DShow>();
        d3d->SetSession(&session);
        if (d3d->Create(SessionVideoWindow(session), 4, 4)) return d3d;
        // Remembered, so that later decoders go straight to DirectDraw.
        session.param.tryRGBfirst = 0;
    }
    return std::make_unique<CNQDirectDraw>();
}
