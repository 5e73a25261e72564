// Error reports, the event log, diagnostic output, per-socket fail status and the
// millisecond clock of the hardware services.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "phapi/LM_Phapi.h"
#include "phapi/PhapiInternal.h"
#include "platform/Console.h"

using phapi_internal::kFile;

namespace {

// Longest piece the host's event log takes in one line.
constexpr size_t kEvtLogPiece = 85;

constinit char zt_buffer[1000] = {};

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

void EvtLogWritePiece(const char* piece) {
    LM_Phapi::Ready();
    if (LM_Phapi::m_flashapi_p != nullptr)
        LM_Phapi::m_flashapi_p->EventLogWrite(piece);
    else
        dbgprintf("%s\n", piece);  // no host: the text still reaches someone
}

}  // namespace

void LM_Phapi::ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* text) {
    if (m_flashapi_p != nullptr) {
        m_flashapi_p->ErrorReport(code, line, file, text);
        return;
    }
    const char* f = file != nullptr ? file : "";
    if (text != nullptr)
        dbgprintf("Error at %s line %d: %s\n", f, static_cast<int>(line), text);
    else
        dbgprintf("Error at %s line %d\n", f, static_cast<int>(line));
}

void LM_Phapi::ExceptionThrowVia(FlashProgAPI* host, uint32_t code, uint16_t line, const char* file,
                                 const char* text) {
    if (host != nullptr)
        host->ErrorReport(code, line, file, text);
    else
        ExceptionThrow(code, line, file, text);
}

void ExcErrorMsgVia(FlashProgAPI* host, uint32_t code, uint16_t line, const char* file, const char* text) {
    if (host != nullptr)
        host->ErrorReport(code, line, file, text);
    else
        ExcErrorMsg(code, line, file, text);
}

uint32_t LM_Phapi::ClockMS() {
    const uint32_t now = PlatformClockUs();
    // The microsecond clock wraps every 2^32 us, about 4294967 ms.
    if (now < m_lastClockUs) m_clockWrapMs += 4294967u;
    m_lastClockUs = now;
    return now / 1000u + m_clockWrapMs;
}

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t socketMask, uint64_t address) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((socketMask & (1u << s)) == 0) continue;
        m_failOp[s] = op;
        m_failAddr[s] = address;
    }
}

void LM_Phapi::SocketFailStatusGet(int socket, AlgorithmTypes::DEV_OP_E& op, uint64_t& address) {
    const int nDUT = socket;
    if (nDUT < 0) {
        ExceptionThrow(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT>=0");
        return;
    }
    if (nDUT >= MAX_SOCKET_NUM) {
        ExceptionThrow(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
        return;
    }
    op = m_failOp[nDUT];
    address = m_failAddr[nDUT];
}

void LM_Phapi::SocketFailStatusClear() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_failOp[s] = AlgorithmTypes::DEV_OP_NONE;
        m_failAddr[s] = 0;
    }
}

extern "C" {

void ExcErrorMsg(uint32_t code, uint16_t line, const char* file, const char* text) {
    LM_Phapi::Ready().ExceptionThrow(code, line, file, text);
}

void Post2EvtLog(const char* text) {
    if (text == nullptr) return;
    const size_t len = std::strlen(text);
    size_t pos = 0;
    while (pos < len) {
        // A line ends at the next line feed or, when none follows, at the next
        // carriage return; the whole run of line-end characters there is dropped.
        const char* lf = static_cast<const char*>(std::memchr(text + pos, '\n', len - pos));
        const char* stop = lf != nullptr
                               ? lf
                               : static_cast<const char*>(std::memchr(text + pos, '\r', len - pos));
        size_t end = stop != nullptr ? static_cast<size_t>(stop - text) : len;
        size_t next = end;
        while (next < len && IsLineEnd(text[next])) ++next;
        while (end > pos && IsLineEnd(text[end - 1])) --end;

        for (size_t at = pos; at < end; at += kEvtLogPiece) {
            char piece[kEvtLogPiece + 1];
            const size_t n = end - at < kEvtLogPiece ? end - at : kEvtLogPiece;
            std::memcpy(piece, text + at, n);
            piece[n] = '\0';
            EvtLogWritePiece(piece);
        }
        pos = next;
    }
}

void zt_printf(const char* format, ...) {
    if (format == nullptr) return;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(zt_buffer, sizeof zt_buffer, format, ap);
    va_end(ap);
    if (LM_Phapi::m_initialized && theLM_Phapi.DebugToEventLog())
        Post2EvtLog(zt_buffer);
    else
        dbgprintf("%s", zt_buffer);
}

}  // extern "C"
