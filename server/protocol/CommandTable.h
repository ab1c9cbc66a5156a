#pragma once
// The JSON command table of the server: command numbers, their handlers and
// the operator right each one needs.
#include <cstdint>

#include "common/records/UserUnit.h"  // OperatorRight

enum ServerCommand : int {
    CMD_ADD_DEVICES = 0,
    CMD_MODIFY_DEVICE = 1,
    CMD_DELETE_DEVICE = 2,
    CMD_SEARCH_DEVICES = 3,
    CMD_GET_SEARCH_RESULTS = 4,
    CMD_GET_DEVICES = 5,
    CMD_GET_DEVICE_GROUPS = 6,
    CMD_ADD_DEVICE_GROUP = 7,
    CMD_MODIFY_DEVICE_GROUP = 8,
    CMD_DELETE_DEVICE_GROUP = 9,
    CMD_GET_GROUP_DEVICES = 10,
    CMD_SET_DEVICE_GROUP = 11,
    CMD_SET_WORK_SHIFT = 12,
    CMD_GET_WORK_SHIFTS = 13,
    CMD_SET_WORK_SHIFT_2 = 15,
    CMD_OPEN_DOOR = 16,
    CMD_GET_DOOR_CONFIG = 17,
    CMD_SET_DOOR_CONFIG = 18,
    CMD_GET_CARD_GROUPS = 19,
    CMD_RESERVED_20 = 20,
    CMD_GET_CARD_SCHEDULES = 21,
    CMD_DEVICE_ACCEPT = 22,
    CMD_GET_CARD_HOLIDAYS = 23,
    CMD_RESERVED_24 = 24,
    CMD_SYNC_SCHEDULES = 25,
    CMD_SYNC_USERS = 26,
    CMD_DELETE_DEVICE_CARDS = 27,
    CMD_IMPORT_DEVICE_CARDS = 28,
    CMD_PULL_DEVICE_LOGS = 29,
    CMD_IMPORT_CONFIG = 30,
    CMD_DELETE_PERSONS = 31,
    CMD_RECOVER_PERSONS = 32,
    CMD_LOGIN = 33,
    CMD_GET_USERS = 34,
    CMD_MANAGE_USERS = 35,
    CMD_SET_PERSON = 36,
    CMD_UPDATE_PERSONS = 37,
    CMD_QUERY_PERSONS = 38,
    CMD_GET_DEVICE_CARDS = 39,
    CMD_GET_SMTP_SERVER = 40,
    CMD_SET_SMTP_SERVER = 41,
};

// A handler gets the command number, the envelope's "data" text and the
// place for its reply (a malloc'd text the library frees); it returns 0.
using CommandHandler = int (*)(int cmd, const char* data, char** reply);

struct CommandEntry {
    uint32_t cmd;
    CommandHandler handler;
    // Rights that admit the command: any one of these bits suffices
    // (RIGHT_NONE: every logged-in operator). RIGHT_ALL accounts pass always.
    int anyOfRights;
};

// The entry of a command number, or null when the number is not in the table.
const CommandEntry* FindCommand(int cmd);
// True when an operator holding rights may run the command.
bool RightsAdmit(int rights, const CommandEntry& entry);

// Lets later modules put their handlers into the table (devices, doors,
// synchronisation, attendance, mail server): a number without a handler is
// answered as an unknown command.
void RegisterCommandHandler(int cmd, CommandHandler handler);
