#pragma once
// The client's document: empty. Every datum comes from the server through
// the proxy; the document exists because the frame and its view are made by
// the single-document template, as the framework makes them.
#include "platform/mfc/CDocument.h"

class CEntranceGuardClientDoc : public CDocument {
    DECLARE_DYNCREATE(CEntranceGuardClientDoc)
public:
    CEntranceGuardClientDoc() = default;
};
