// KDXRecordServer: the upload receiver beside KDXServer, reading its
// data\SystemData.db.
#include "recordserver/RecordServerApp.h"
#include "server/db/AdoDatabase.h"

const ReceiverProgram& ThisReceiverProgram() {
    static const ReceiverProgram program{L"KDXRecordServer", kSystemDataFile, L"RecordServerLog", ReadDevices, {}};
    return program;
}
