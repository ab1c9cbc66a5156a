/*
 * Gives the document class the run-time information MFC needs to create it dynamically.
 */
#include "manager/shell/frame/ClientDoc.h"

IMPLEMENT_DYNCREATE(CEntranceGuardClientDoc, CDocument)
