/*
 * Gives MFC what it needs to create the client's document at run time.
 */
#include "manager/shell/ClientDoc.h"

IMPLEMENT_DYNCREATE(CEntranceGuardClientDoc, CDocument)
