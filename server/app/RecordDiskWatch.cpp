/*
 * Moves access-log recording to another drive when the record disk runs short, or stops the
 * devices' log pulls when no drive qualifies. Choose sets the candidates and the first record disk
 * and has to come before the first Check. Each Check measures that disk and then leaves things
 * alone, resumes stopped pulls, switches drives or stops the pulls. Space queries, pulls and log
 * lines go through the hooks.
 */
#include "server/app/RecordDiskWatch.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/base/kernel.h"
#include "platform/base/paths.h"

void RecordDiskWatch::Log(const char* format, ...) {
    if (!hooks_.log) return;
    char buf[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    hooks_.log(buf);
}

void RecordDiskWatch::Choose(const std::vector<wchar_t>& eligible) {
    eligible_.assign(eligible.begin(), eligible.begin() + static_cast<long>(std::min<size_t>(eligible.size(), 64)));
    recordDisk_ = eligible_.size() >= 2 ? eligible_[1] : eligible_.empty() ? 0 : eligible_[0];
}

void RecordDiskWatch::StopAll() {
    if (hooks_.stopPulls) hooks_.stopPulls();
    pullsStopped_ = true;
}

void RecordDiskWatch::Check() {
    const wchar_t disk = recordDisk_;
    uint64_t freeBytes = 0;
    DWORD error = 0;
    if (hooks_.freeSpace(disk, &freeBytes, &error)) {
        // Whole megabytes, rounded down: 1,073,741,824 free bytes give 1024 and pass, one byte
        // less gives 1023 and counts as short.
        const uint64_t mb = freeBytes >> 20;
        if (mb >= kShortBelowMb) {
            // Room again after the pulls were stopped for want of it: they
            // would otherwise stay stopped until some other drive filled up.
            if (pullsStopped_) {
                if (hooks_.startPulls) hooks_.startPulls();
                pullsStopped_ = false;
                Log("Disk %c has free space again; access-log pulls resumed", static_cast<char>(disk));
            }
            return;
        }
        Log("Disk %c Free space is = %d", static_cast<char>(disk), static_cast<int>(mb));
    } else {
        Log("Get disk space failed! error:%d ", static_cast<int>(error));
    }

    // A failed query of the record disk also leads here. The 2 GiB asked of a new drive is twice
    // the 1024 MB limit, so one that barely qualifies is not itself short.
    for (wchar_t letter : eligible_) {
        if (!letter) continue;
        uint64_t room = 0;
        if (!hooks_.freeSpace(letter, &room, &error)) return;  // e.g. a drive without a medium
        if (room >= kQualifiesBytes) {
            // The letter changes before the pulls restart, so device code started again reads the
            // new disk.
            recordDisk_ = letter;
            StopAll();
            if (hooks_.startPulls) hooks_.startPulls();
            pullsStopped_ = false;
            Log("Change record disk from %c to %c", static_cast<char>(disk), static_cast<char>(letter));
            return;
        }
    }
    // Runs again at each check that finds no room; the flag it sets lets a later check resume the
    // pulls.
    StopAll();
}

std::vector<wchar_t> RecordDiskWatch::SystemEligibleDrives() {
    std::vector<wchar_t> out;
    DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26 && out.size() < 64; ++i) {
        if (!(mask & (1u << i))) continue;
        wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
        UINT type = GetDriveTypeW(root);
        if (type == DRIVE_FIXED || type == DRIVE_REMOTE || type == DRIVE_REMOVABLE) out.push_back(root[0]);
    }
    return out;
}

bool RecordDiskWatch::SystemFreeSpace(wchar_t letter, uint64_t* freeBytes, DWORD* error) {
    wchar_t root[] = {letter, L':', L'\\', 0};
    ULARGE_INTEGER avail{}, total{}, totalFree{};
    if (!letter || !GetDiskFreeSpaceExW(root, &avail, &total, &totalFree)) {
        *error = letter ? GetLastError() : ERROR_INVALID_HANDLE;
        return false;
    }
    *freeBytes = avail.QuadPart;
    return true;
}
