// The work-shift commands (12 and 15 set, 13 lists) and the mail-server
// commands (40 reads, 41 writes) over the attendance tables. Every reply
// says in "res" whether the work was done.
//
// The mail password can be set, never read back: the list of 40 carries an
// empty "password", and an empty one sent with 41 keeps the stored one.
#include <cstring>
#include <string>

#include "common/json/ZBJson.h"
#include "server/attendance/AttendanceTables.h"
#include "server/attendance/MailSettings.h"
#include "server/db/tables/TableText.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/CommandTable.h"
#include "server/protocol/attendance/AttendanceProtocol.h"

using kdx::tables::FieldText;
using kdx::tables::FitField;

namespace {
// ---- work shifts ---------------------------------------------------------------------------

// 12 and 15: "oper" 0 adds, 1 changes, 2 deletes the shift of "id"; any
// other "oper" does nothing. Every shift at once is no delete of this command.
int onSetWorkShift(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return ReplyRes(cmd, "bad request", reply);
    const int oper = request.getNumber("oper", -1);
    WorkShiftRow shift;
    shift.id = request.getNumber("id", -1);
    shift.name = request.getString("name", "");
    shift.periodUnit = request.getNumber("perid_unit", -1);
    shift.timeframeToDays = request.getString("timeframe_to_days", "");
    if (oper < 0 || oper > 2) return ReplyRes(cmd, "ok", reply);
    if (oper == 2 && shift.id <= 0) return ReplyRes(cmd, "no shift", reply);
    return ReplyRes(cmd, DbSetWorkShift(shift, oper) ? "ok" : "failed", reply);
}

int onGetWorkShifts(int cmd, const char*, char** reply) {
    std::vector<WorkShiftRow> shifts;
    if (!DbGetWorkShifts(&shifts)) return ReplyRes(cmd, "db error", reply);
    ZBJson inner(true);
    auto* list = static_cast<ZBJsonArray*>(inner.addArray("list"));
    for (const WorkShiftRow& s : shifts) {
        ZBJson* item = list ? list->addItem() : nullptr;
        if (!item) continue;
        item->addNumber("id", s.id);
        item->addNumber("perid_unit", s.periodUnit);
        item->addString("timeframe_to_days", s.timeframeToDays);
        item->addString("name", s.name);
    }
    ZBJson r(true);
    r.addNumber("cmd", cmd);
    r.addString("data", inner.writeBuffer());
    r.addString("res", "ok");
    SetReply(reply, r.writeBuffer());
    return 0;
}

// ---- mail server --------------------------------------------------------------------------------

int onGetSmtpServer(int cmd, const char*, char** reply) {
    SMTP_SERVER_UNIT s{};
    if (!DbGetSmtpServerInfo(&s)) return ReplyRes(cmd, "db error", reply);
    ZBJson r(true);
    r.addNumber("cmd", cmd);
    r.addString("server_addr", FieldText(s.serveraddr));
    r.addString("sender_email", FieldText(s.senderemail));
    r.addString("user", FieldText(s.user));
    r.addString("password", "");
    r.addNumber("ssl", s.ssl);
    r.addNumber("port", s.port);
    r.addString("res", "ok");
    SetReply(reply, r.writeBuffer());
    return 0;
}

int onSetSmtpServer(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return ReplyRes(cmd, "bad request", reply);
    SMTP_SERVER_UNIT s{};
    s.ssl = request.getNumber("ssl", 0);
    s.port = request.getNumber("port", 25);
    if (!FitField(s.serveraddr, request.getString("server_addr", "")) ||
        !FitField(s.senderemail, request.getString("sender_email", "")) ||
        !FitField(s.user, request.getString("user", "")) || !FitField(s.password, request.getString("password", "")))
        return ReplyRes(cmd, "text too long", reply);
    return ReplyRes(cmd, DbSetSmtpServerInfo(s) ? "ok" : "db error", reply);
}
}  // namespace

void RegisterAttendanceCommands() {
    RegisterCommandHandler(CMD_SET_WORK_SHIFT, onSetWorkShift);
    RegisterCommandHandler(CMD_SET_WORK_SHIFT_2, onSetWorkShift);
    RegisterCommandHandler(CMD_GET_WORK_SHIFTS, onGetWorkShifts);
    RegisterCommandHandler(CMD_GET_SMTP_SERVER, onGetSmtpServer);
    RegisterCommandHandler(CMD_SET_SMTP_SERVER, onSetSmtpServer);
}
