#pragma once
// The library's application object. Its content is static and read by every
// control and by the client: the instance handle, the display scale, the
// shared text metric, three fonts and the dialog brushes. The client keeps
// one ZBApp, calls InitInstance once before its first library window and
// ExitInstance once at exit. UI thread only; nothing is locked.
//
// Before InitInstance the font statics are null (windows made then use the
// stock GUI font), _dpiScale is 1.0 and the brushes are null.
#include "ZBFC/ZBGDIObject.h"
#include "ZBFC/ZBString.h"

class ZBWindow;

class ZBApp {
public:
    ZBApp();
    virtual BOOL InitInstance(HINSTANCE instance, HINSTANCE previous, wchar_t* commandLine, int showCommand);
    virtual BOOL ExitInstance();
    virtual ~ZBApp();

    static BOOL SetGlobalTextMetric(TEXTMETRICW* tm);
    static TEXTMETRICW* GetGlobleTextMetric();
    void SetMainWindow(ZBWindow* window) { mainWindow_ = window; }
    ZBWindow* GetMainWindow() const { return mainWindow_; }
    int Exec();
    // The program's folder with its trailing backslash; empty when the
    // module path has none.
    static ZBString GetAppPath();

    // 1.0 + ((average dpi - 96) / 24) * 0.25, at least 1.0.
    static double ComputeDpiScale(int dpiX, int dpiY);

    static HINSTANCE m_hInstance;
    static double _dpiScale;
    static TEXTMETRICW m_textMetric;
    static ZBFont* m_pDlgFont;
    static ZBFont* m_pMsDefultFont;
    static ZBFont* m_pCaptionFont;
    static HBRUSH m_dlg_static_brush;
    static HBRUSH m_dlg_edit_brush;
    static HBRUSH m_dlg_edit_readonly_brush;
    static HBRUSH m_dlg_brush;              // never created
    static HBRUSH m_dlg_edit_normal_brush;  // never created

private:
    HINSTANCE previous_;
    wchar_t* commandLine_;  // never filled
    int showCommand_;
    ZBWindow* mainWindow_;
};
