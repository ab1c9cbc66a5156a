/*
 * Registers the empty document class so that the document template can create it at run time.
 */
#include "manager/app/ClientDoc.h"

IMPLEMENT_DYNCREATE(CEntranceGuardClientDoc, CDocument)
