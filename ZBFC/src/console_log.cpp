/*
 * Defines the single shared logger object that the header declares.
 */
#include "ZBFC/src/console_log.h"

ConsoleLog ZBConsoleLog;
