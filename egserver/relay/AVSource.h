#pragma once
// A media source of the relay: pulls one live stream from a device and lets
// any number of relay sessions read its packets.
#include <cstdint>
#include <vector>

#include "common/thread/JThread.h"
#include "egserver/NQEGServer.h"
#include "egserver/relay/SourceInfo.h"

namespace nqeg {

class CRTSPClient;

class CAVSource : public JThread {
public:
    // 0 ready; -2 the device client could not be made.
    virtual int Open(const DEVICE_ADDRESS* address) = 0;
    // Ends the pull; with stopSessions, every listed session is told that its
    // source is gone and waited for.
    virtual void Close(int stopSessions) = 0;
    virtual void AddClient(CRTSPClient* session) = 0;
    virtual int RemoveClient(CRTSPClient* session) = 0;  // 0, or -1 when not listed
    // The next packet for the reader at (index, lap); null when none.
    virtual const uint8_t* ReadVideo(uint32_t* length, int* index, int* lap) = 0;
    // True when the reader at (index, lap) has something to read.
    virtual bool HasNews(int index, int lap) = 0;
    virtual const uint8_t* ReadAudio(uint32_t* length, int* index, int* lap) = 0;
    virtual int GetId() const = 0;
    // A device command of a viewer (the entry owns clientFd on 0).
    virtual int SendControl(int clientFd, int kind, const char* text, int length) = 0;
    virtual void GetSourceInfo(SourceInfo* out) = 0;
    virtual int GetSourceBitRate() = 0;
    virtual int GetClientCount() = 0;
    virtual int GetClients(std::vector<CRTSPClient*>* out) = 0;
    virtual int IsStreaming() = 0;
    virtual void SetLimitedConn(int limit) = 0;
    virtual int GetLimitedConn() = 0;
    virtual int IsFull() = 0;
    virtual int GetLastStatus() = 0;

protected:
    virtual int Run() = 0;
    int Thread() override {
        ThreadStarted();
        return Run();
    }
};

}  // namespace nqeg
