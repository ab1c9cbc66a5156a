#pragma once
// A static text with the library's look: a light grey field and the window
// text from 2 px in, wrapped. A ZBDialog lays it over its template's STATIC
// controls.
#include "ZBFC/ZBWindow.h"

class ZBStatic : public ZBWindow {
public:
    ZBStatic() {}
    ~ZBStatic() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    static LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};
