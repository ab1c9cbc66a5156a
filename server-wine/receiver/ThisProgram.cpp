// KDXRecordServer-wine: the upload receiver beside KDXServer-wine, reading
// the older build's data\serverdata.db3. Its own name keeps it apart from
// KDXServer's receiver (lock, window title) when both servers run.
#include "recordserver/RecordServerApp.h"
#include "server-wine/receiver/OlderDevices.h"
#include "server-wine/storage/ZBSqlite3Database.h"
#include "server-wine/tables/WineTables.h"

const ReceiverProgram& ThisReceiverProgram() {
    static const ReceiverProgram program{
        L"KDXRecordServer-wine", kWineServerDataFile, L"RecordServerLog-wine", kdx::wine::ReadOlderDevices,
        [](const std::shared_ptr<kdx::crypto::SecretBox>& box) { kdx::wine::SetSecretBox(box); }};
    return program;
}
