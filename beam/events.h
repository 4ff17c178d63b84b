// The event codes of the two roles (wParam of MSG_BEAM_EVENT) and the
// progress kinds (wParam of MSG_BEAM_PROGRESS). Portable, so the command
// line and the tests read the same table as the program.
#pragma once

namespace sb {

namespace send_event {
constexpr int kStart = 3001;
constexpr int kConnected = 3002;  // the worker does its part itself; not posted
constexpr int kConfirmed = 3003;
constexpr int kNoDevice = 3004;
constexpr int kConnectFailed = 3005;
constexpr int kReset = 3006;
constexpr int kCannotCreateSocket = 3007;
constexpr int kStopWaitFailed = 3008;
constexpr int kRecvFailed = 3009;
constexpr int kClosed = 3010;
constexpr int kSendFailed = 3012;
constexpr int kNoAnswer = 3013;
constexpr int kCannotOpenFile = 3014;
constexpr int kEmptyFile = 3015;
constexpr int kNoReadingWorker = 3016;  // coded failure only
constexpr int kNoSendingWorker = 3017;  // coded failure only
constexpr int kNoStopEvent = 3018;      // coded failure only
constexpr int kRefused = 3019;
}  // namespace send_event

namespace receive_event {
constexpr int kStart = 2001;
constexpr int kConnected = 2002;
constexpr int kStopWaitFailed = 2100;
constexpr int kRecvFailed = 2102;
constexpr int kCannotCreateSocket = 2103;
constexpr int kBindFailed = 2104;
constexpr int kListenFailed = 2105;
constexpr int kNoStopEvent = 2106;
constexpr int kNoListeningWorker = 2107;
constexpr int kNoReadingWorker = 2109;
constexpr int kNonBlockingFailed = 2110;
constexpr int kAcceptFailed = 2111;
constexpr int kAnswerFailed = 2112;
constexpr int kComplete = 2113;
constexpr int kRefusalSent = 2114;
constexpr int kWriteFailed = 2115;
constexpr int kClosed = 2116;
constexpr int kStoppedBeforeConnection = 2117;
}  // namespace receive_event

constexpr int kBeamProgressStart = 1;
constexpr int kBeamProgressBytes = 2;

}  // namespace sb
