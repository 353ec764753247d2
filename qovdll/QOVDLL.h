/*
 * QOVDLL.h: the C interface of QOVDLL.so, the payment library of the shop point-of-sale.
 *
 * The 17 exports below, in ordinal order (QOVDLL.def), are everything the library exports.
 * Build a cashier program with
 *     cc -std=c99 prog.c $(pkg-config --cflags --libs qovdll)
 * or load QOVDLL.so with dlopen and look the names up with dlsym; the names are plain C names.
 *
 * Rules for every export
 * - Texts are bytes of code page 949 (CP949), both ways: what the caller passes, what the library
 *   writes into the caller's buffers, what goes to the devices, the host and the log. A Korean
 *   text below is written in UTF-8 so that this file reads well; in the buffer it is the CP949
 *   bytes of that text (two bytes a Korean syllable), and every length counts those bytes.
 *   Where the library cuts a text to a fixed width in bytes (a pad display line, a log line,
 *   the reversal's six-character fields), a cut that would end in the first byte of a
 *   double-byte character (a lead byte 0x81-0xFE that begins a character, read from the text's
 *   first byte) has a space in that place: the width stays and no half character goes out.
 * - The caller owns every buffer. Pass output buffers of at least the size given, filled with
 *   zero bytes: many results are written without a terminating zero and end where the caller's
 *   zeros begin. Nothing is written beyond the sizes given here.
 * - A port number n is the serial port COMn: the device that $QOV_ROOT/ports/COMn links to, else
 *   /dev/ttyS(n-1). QOV_ROOT defaults to ~/.local/share/qov. Without QOV_ROOT, HOME and a
 *   passwd entry there is no root at all (never a shared folder in its place): ports, the key
 *   file and drive paths are then not found, which gives each export its port or key failure
 *   and one trace line. The library reads its variables with secure_getenv.
 * - Keys (card keys, signature key) come from the key file named by QOV_KEYS (default
 *   $QOV_ROOT/keys.ini), read when an export needs them: a regular file of the user's or root's,
 *   mode 0600 or 0400; one that group or others may read or write, or another user's, is
 *   refused.
 * - Times below are the longest a call can block its caller. A call that has to wait for
 *   other callers of the same device (see Threads) blocks for its own longest time plus the
 *   times of the calls that came before it. Each device (the pad, the card reader, the payment
 *   terminal) serves its callers in the order they came, so a thread that calls again the
 *   moment its call has ended lines up behind the callers already waiting: a caller that finds
 *   the device busy and no one else waiting runs as soon as the call under way has ended.
 * - No C++ exception, and no other error, leaves an export: each one catches at its boundary
 *   (std::bad_alloc, a std::system_error when a thread cannot be started, anything else) and
 *   returns the failure result named under its "Threads" line.
 * - The daily log is $HOME/Log/YYYYMMDD.log (folder mode 0700, file mode 0600, CR LF line
 *   ends, CP949; a looser folder or file of the user's is narrowed to these, and a link or
 *   another user's folder or file is refused like one that cannot be made). Each line is one
 *   open-append-close of the whole line. The folder (its name
 *   matched without regard to letter case) is looked up once and kept until the date or $HOME
 *   changes. When it cannot be made (a file named Log, a read-only home) lines are dropped, no
 *   result changes, the trace (QOV_TRACE) says once that the log cannot be written, and the
 *   folder is tried again at most once a second or at the next date, so an unwritable log
 *   costs a call next to nothing. A line is at most 4096 bytes; a longer text is cut.
 * - Every log and trace line passes one masking step: a run of 13 to 19 digits that passes the
 *   Luhn check is written with "****" in place of the four digits before its last four
 *   (4512345678901234 is logged as 45123456****1234), and when an '=' follows the run, the
 *   track data after it is written as '*' up to the next control byte (FS, ETX, a line feed) or
 *   the line's end. Other digits (amounts, dates, approval numbers, runs that fail the Luhn
 *   check or are shorter or longer) are logged as they are. PINs and keys are never logged.
 *   Only the log and the trace are masked: frames sent to the host and the devices and the
 *   results in the caller's buffers keep every digit.
 */
#ifndef QOVDLL_H
#define QOVDLL_H

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------------------------
 * @2 CARVIO_Sign_View: a signature from the sign pad, with the on-screen pad dialog.
 *
 * port       the pad's COM port (38400 baud 8N1).
 * line1      zero-terminated; the dialog's caption and the pad's first display line.
 * timeoutSec the dialog's time-out in seconds (below 0 counts as 0).
 * lenOut     at least 5 bytes: four decimal digits (the data text's length) and a zero.
 * dataOut    at least 2048 bytes: the signature text and a zero, or a failure text and a zero.
 *
 * Results (lenOut, dataOut):
 *    0  done: the signature's length text and signature text; "c:\sign.bmp"
 *       ($QOV_ROOT/drive_c/sign.bmp, a 1086-byte Windows bitmap, 128 x 64, 1 bit a pixel,
 *       decrypted with the key file's [SignKey] Key) has been replaced, whole or not at all,
 *       mode 0600 (a link at its place is replaced, not written through).
 *   -1  time-out: "0007", "TimeOut".
 *   -2  could not run: "0012", "사인패드이상" (pad fault). Also when there is no usable display,
 *       no [SignKey] in the key file, the library's GUI thread did not take the dialog up
 *       within 5 s, or the call failed inside (memory exhausted).
 *   -3  the port did not open: "0014", "포트 연결 실패".
 *   -4  cancel, or the pad's end key: "0018", "취소나 종료키 입력".
 *   -5  too little signature: "0024", "사인데이타 30 Pixel 미만"; or no signature data.
 *   -6  the signature picture could not be built or stored: nothing written.
 * One log line "Data[" and the data text.
 *
 * Blocks: until the pad answers, the user ends the dialog, or the time-out passes. The pad must
 * answer within 2 s, the dialog must start within 5 s; then the time-out runs while nothing
 * happens. While the user signs no time-out runs (the signature is taken 2 s after the last
 * point), a signature cleared on the pad restarts it, and a message box of the dialog waits for
 * its OK. With no one at the pad: about timeoutSec + 10 s (dialog start, port, bounded writes).
 *
 * The window: a fixed-size dialog with a caption whose only button is close (the cancel, -4). It
 * stays above the caller's windows and offers the window manager neither iconify nor maximise
 * (on X it is typed a toolbar window first, then a dialog); should the window manager iconify
 * it all the same, it shows again at once. Its message boxes do the same, and are as wide as
 * their title "QOVDLL" needs. Qt's own texts in them are Korean when Qt's Korean translation is
 * installed.
 *
 * Threads: one pad. One lock over all pad exports (@2, @3, @4, @9, @18), taken in the order
 * callers came: a caller waits until the calls that came before it have ended, then runs. A
 * call that would wait for itself (from the thread that holds the pad, or from inside a running
 * pad dialog's event loop) returns -2 at once instead of deadlocking, without a turn. A program
 * without Qt may call from any thread; the library then runs the dialog on a GUI thread of its
 * own (one Qt application object for the life of the process). With a Qt application the
 * dialog runs on that application's thread.
 * Failure result: -2.
 *
 * The exit: once its GUI thread runs, the library stays loaded (dlclose leaves it in place).
 * When the program exits (returning from main or calling exit), the library ends its GUI
 * thread's loop and deletes its Qt application object on that thread before Qt's own exit
 * handlers run, so the exit prints nothing; the exit waits up to 5 s for it. The thread
 * itself then stays parked until the process ends, as Qt's exit handlers still take apart
 * objects made on it. A dialog still open then ends with -2. Call no dialog export from the
 * program's own exit handlers.
 */
int CARVIO_Sign_View(int port, const char* line1, int timeoutSec, char* lenOut, char* dataOut);

/* ------------------------------------------------------------------------------------------
 * @3 CARVIO_PinCrypt: an encrypted PIN block from the pad, with the on-screen pad dialog.
 *
 * port       the pad's COM port.
 * cardData   zero-terminated card data text of the request.
 * number     sent as two digits ("%02d").
 * field      zero-terminated; sent as a 16-byte field ("%-16.16s").
 * line1      zero-terminated; the dialog's caption and the pad's first display line.
 * timeoutSec the time-out in seconds; each key on the dialog's keypad restarts it.
 * lenOut     at least 5 bytes; dataOut at least 42 bytes.
 *
 * Results (lenOut, dataOut):
 *    0  done: lenOut "0016", the count of block bytes written; dataOut the 16 bytes of the
 *       encrypted PIN block as the pad sent them, then a zero byte. The block is binary: any of
 *       its bytes may be zero, so read it by lenOut's count, never as a text.
 *   -1  "0007", "TimeOut".
 *   -2  could not run: "0008", "패드이상" (pad fault); also no usable display, the GUI thread
 *       did not take the dialog up within 5 s, or the call failed inside (memory exhausted).
 *   -3  "0014", "포트 연결 실패".
 *   -4  "0018", "취소나 종료키 입력".
 *   -5  no PIN data: "0013", "데이타 불일치"; or nothing written.
 *   -6  nothing written.
 * One log line "Data[" with one '*' for each byte of the PIN block (16 on 0); the block itself
 * is never logged.
 *
 * Blocks: as CARVIO_Sign_View without the signature: the pad within 2 s, the dialog within 5 s,
 * then timeoutSec from the last key. With no one at the pad: about timeoutSec + 10 s.
 *
 * Threads: one pad, one lock over all pad exports; a caller waits its turn, in the order callers
 * came. Failure result: -2.
 */
int CARVIO_PinCrypt(int port, const char* cardData, int number, const char* field,
                    const char* line1, int timeoutSec, char* lenOut, char* dataOut);

/* ------------------------------------------------------------------------------------------
 * @4 CARVIO_PinNormal: a PIN from the pad or from the dialog's keypad.
 *
 * port, line1, timeoutSec as CARVIO_PinCrypt; lenOut at least 5 bytes, dataOut at least 42.
 * lenOut receives four characters and a zero, dataOut a text and a zero, as below.
 *
 * Results (lenOut, dataOut):
 *    0  done, a PIN from the pad: lenOut is the length the pad declares in its two length
 *       characters, each read by its low four bits (no check that they are digits: "04" and
 *       " 4" give 4, "0:" gives 10), printed with "%04d": "0001" to "0041". It is not a count of
 *       dataOut's characters: dataOut holds the declared number of characters as the pad sent
 *       them, then a zero, so a zero byte among them ends the text sooner. A declared length of
 *       0, above 41, or above what the answer carries is -5 "0013" below.
 *       Done, a PIN typed on the dialog's keypad: lenOut the number of digits typed (1 to 20)
 *       as four digits, dataOut the digits.
 *   Failures: lenOut is the byte length of dataOut's CP949 text as four digits:
 *   -1  "0007", "TimeOut".
 *   -2  "0008", "패드이상" (pad fault); also no usable display, no dialog within 5 s, or a
 *       failure inside (memory exhausted).
 *   -3  "0014", "포트 연결 실패".
 *   -4  "0018", "취소나 종료키 입력".
 *   -5  no PIN data: "0013", "데이타 불일치"; or nothing written.
 *   -6  nothing written.
 * Where nothing is written, both buffers keep what the caller put there.
 * One log line "Data[" with one '*' a PIN character.
 *
 * Blocks: as CARVIO_PinCrypt. Threads: one pad, one lock over all pad exports; a caller waits
 * its turn, in the order callers came. Failure result: -2.
 */
int CARVIO_PinNormal(int port, const char* line1, int timeoutSec, char* lenOut, char* dataOut);

/* ------------------------------------------------------------------------------------------
 * @5 QOVDataProcPos: one request to the payment host over TCP and its answer back.
 *
 * hostAddress zero-terminated dotted IPv4 text (no name lookup), at most 63 bytes.
 * port        its low 16 bits are the TCP port.
 * request     zero-terminated, 11 to 4094 bytes: STX (0x02) first, ETX (0x03) last, no zero
 *             byte inside, the message type at bytes 6 to 9. The library adds the check byte.
 * answer      at least 4096 bytes, zero-filled. No terminating zero is added.
 *
 * Results:
 *    1  answer begins with the host's answer frame exactly as received (STX .. ETX and the
 *       check byte, at most 4096 bytes), approved or refused alike: the caller reads the result
 *       code from the frame.
 *    0  answer begins with a failure text, without a zero:
 *         "Invalid Argument"     null address or request; nothing sent
 *         "Request Too Long"     over 4094 bytes; nothing sent
 *         "Request Format Error" under 11 bytes, or not STX first and ETX last; nothing sent
 *         "Socket Start Error"   sockets could not be started, or the call failed inside
 *                                (memory exhausted); its socket is closed
 *         "Open Socket Error"    no socket, or no connection within 15 s (no log line)
 *         "WAIT ENQ ERROR"       no greeting (ENQ) within 15 s, or a greeting that is no ENQ
 *         "SEND_DATA FAIL"       the request could not be sent
 *         "RECV_DATA TimeOut"    no answer within 15 s
 *         "RECV_DATA ERROR"      the host closed or broke the connection instead of answering
 *         "LRC CHECK ERROR"      a fourth NAK or wrong check byte (counted together)
 *       or, when an approved answer of a type that must be closed by the host's EOT (1100,
 *       1103-1106, 7100, 7107, 7400, 7407, 1900, 1904, 5100, 5200, 5400) gets no EOT, the
 *       outcome of the automatic reversal on a new connection, followed by zeros (the first 30
 *       bytes of answer are cleared first):
 *         "신용 망취소 완료"  "현금 망취소 완료"  "PayBack망취소 완료"  "포인트 망취소 완료"
 *         "기타 망취소 완료"  (credit, cash, PayBack, point, other: reversal done)
 *         "망취소 실패"        (reversal failed)
 *    0  with nothing written: answer is null.
 * The exchange is logged line by line, each frame whole after the masking step of the log (see
 * the rules at the top), which masks a card number in any field of the request, the answer or
 * the reversal frame; a cash reversal shows its identification number as "****".
 *
 * Blocks: connect 15 s, greeting 15 s, each answer 15 s (a NAK or a wrong check byte brings up
 * to three more), the EOT wait two windows of 2 s. Once the first byte of a frame has come, the
 * frame must end within its phase's window, and a host that keeps sending other frames instead
 * of EOT is cut off after ten of them. The reversal: connect 15 s, greeting and each answer 10 s
 * (+ 10 s to end the frame), at most four NAKs and ten other frames. Longest in all, against a
 * host that uses every window: about 550 s (9 min 10 s); a host that answers at once: well
 * under a second, plus 0.5 s after a refusal or before an EOT.
 *
 * Threads: module state is per thread (gHostSocket, gHostRecvBuf, gnHostRecvLen, the
 * reversal's buffers and lines). Calls from different threads run side by side, each with its
 * own socket, and each gets exactly the result it would get alone. The day's log file is
 * shared: each line is one open-append-close of a whole line, so lines of two threads never
 * interleave inside a line. Failure result: 0.
 */
int QOVDataProcPos(const char* hostAddress, int port, const char* request, char* answer);

/* ------------------------------------------------------------------------------------------
 * @6 cryptCard: encrypts or decrypts a card text (card number, '=' or in mode 1 'D', four
 * expiry characters, the rest) with DES under card key 1 and a modulo-36 mask.
 *
 * mode    1 encrypt, 2 decrypt.
 * input   zero-terminated, at most 40 bytes.
 * output  at least 40 bytes, zero-filled; 40 bytes are written, no terminating zero.
 *
 * Results:
 *    0  done.
 *   -1  the mode is neither 1 nor 2; nothing written.
 *   -2  nothing written: no usable key (key file missing or refused, or no entry 1),
 *       DES refused the block (a number under 16 characters without a separator, a character
 *       that is not hexadecimal, a text not encrypted under this key), an input over 40 bytes,
 *       or a null pointer.
 * The mod-36 alphabet is 0-9 then A-Z (position = value); a lower-case letter counts as upper
 * case, any other byte as its value modulo 36. Masking: m = alphabet[(v(x) + v(k)) mod 36],
 * unmasking: x = alphabet[(v(m) - v(k) + 36) mod 36]; digit i (0-15) of the DES result goes
 * with key character i, expiry character i (0-3) with key character i.
 *
 * Blocks: never waits; it reads the key file. Every copy of the key and of the text is cleared
 * before it returns.
 *
 * Threads: per-thread DES schedule and work buffers; calls run side by side and each gets the
 * single-threaded result. Failure result: -2.
 */
int cryptCard(int mode, const char* input, char* output);

/* ------------------------------------------------------------------------------------------
 * @7 cryptCard_QOV_Cash: encrypts or decrypts a cash-receipt identification number (ended by
 * '=', a space or the text's end) under card key 1.
 *
 * mode    1 encrypt, 2 decrypt.
 * input   zero-terminated, at most 39 bytes.
 * output  at least 40 bytes, zero-filled; no terminating zero is written. Mode 1 writes 16
 *         bytes; mode 2 the restored number. A number longer than 16 keeps its first characters
 *         as a clear prefix, and then the input's length is written.
 *
 * Results: 0 done; -1 bad mode, nothing written; -2 nothing written (no usable key, DES refused
 * the block, an input over 39 bytes, a null pointer).
 *
 * Blocks: never waits. Threads: as cryptCard. Failure result: -2.
 */
int cryptCard_QOV_Cash(int mode, const char* input, char* output);

/* ------------------------------------------------------------------------------------------
 * @8 cryptCard_QOV_IC: as cryptCard, but reads at most 40 bytes of input, so a 40-byte
 * encrypted text needs no terminating zero.
 *
 * mode 1 or 2; input at least 40 readable bytes or zero-terminated; output at least 40 bytes,
 * 40 written. Results as cryptCard (-2 never for the input's length).
 *
 * Blocks: never waits. Threads: as cryptCard. Failure result: -2.
 */
int cryptCard_QOV_IC(int mode, const char* input, char* output);

/* ------------------------------------------------------------------------------------------
 * @9 CARVIO_Sign_Print: as CARVIO_Sign_View, with four display lines on the pad.
 *
 * port; line1 (caption and first pad line), line2, line3, line4: zero-terminated texts;
 * timeoutSec; lenOut at least 5 bytes; dataOut at least 2048 bytes.
 *
 * Results, log line, blocking: as CARVIO_Sign_View.
 * Threads: one pad, one lock over all pad exports; a caller waits its turn, in the order callers
 * came. Failure result: -2.
 */
int CARVIO_Sign_Print(int port, const char* line1, const char* line2, const char* line3,
                      const char* line4, int timeoutSec, char* lenOut, char* dataOut);

/* ------------------------------------------------------------------------------------------
 * @10 K7700_AuthReq: one approval from the payment terminal on COMport (9600 baud 8N1).
 *
 * request   STX, the text (command "D1" to "D7", fields separated by FS 0x1C), ETX, then at least
 *           two zero bytes: the library writes the check byte into the first of them. The ETX
 *           must lie within the first 4094 bytes. The request is never sent twice.
 * response  at least 4096 bytes, zero-filled.
 *
 * Results (failure texts without a terminating zero):
 *    0  response holds the terminal's response frame from STX to ETX and a zero byte.
 *   -1  "PortOpen err" (the port did not open), "시리얼 통신 오류" (serial error: no ACK within
 *       3 s, or the line hung up), "통신 오류" (link error: no EOT within 3 s after the
 *       library's ACK).
 *   -2  "Time Out": 60 s since the call began.
 *   -3  "단말기 종료" (terminal ended: it sent 0xBC).
 *   -4  "데이터 오류" (data error: the terminal sent NAK, the request has no ETX, or a buffer is
 *       null).
 *   -5  "단말기 승인 통신 장애" (terminal's approval link failed: it sent 0xA1).
 * Request and result are logged: the card field the command code names has four characters
 * masked "****" ("D1", "D2", "D5", and "D6" with "1100" or "1104" at bytes 4-7: the 9th to the
 * 12th; "D3", "D4", and "D6" with "7100" or "7102": the four before the last four), a "D7"
 * request is logged as "K7700 Req[" alone and a "D7" response whole; then the log's masking
 * step (see the rules at the top) masks card numbers and track data in every field.
 *
 * Blocks: at most 60 s, plus up to 3 s to write to and close a stuck port.
 *
 * Threads: one lock over the two terminal exports (@10, @17), taken in the order callers came:
 * a caller waits until the calls that came before it have ended (up to 63 s each).
 * Failure result: -1.
 */
int K7700_AuthReq(int port, char* request, char* response);

/* ------------------------------------------------------------------------------------------
 * The card reader (@11 to @16) on COMport at 38400 baud 8N1. Each call opens the port, sends
 * one request, waits for the reader's reply, acknowledges it, sends the end frame and closes.
 * The reading exports (@11 to @15) write a text at the start of result, without a terminating
 * zero, and return its length in bytes:
 *   "00" and the data                   the reply
 *   "01" and "해당카드 정보 없음"        the reader refused (no such card); 20 bytes, or 21 with
 *                                       a zero byte for @14 and @15; the logon says
 *                                       "해당단말 정보 없음" (no such terminal)
 *   "02TimeOut입니다"                    no reply within timeoutSec seconds (0 or below: none)
 *   "04동글장비 이상"                    device fault: a reply that does not begin with 0x6B,
 *                                       a reader that hangs up, more than 20 records
 *                                       or fewer than the reply declares
 * or -3 with "Com 포트[nn] 이상입니다" (port nn failed) when the port does not open or the call
 * fails inside (memory exhausted), and -3 with nothing written when result is null. These
 * exports write no log line; their trace lines show record data as '*' only and pass the log's
 * masking step, so card, membership and cash-receipt numbers never reach the log or a trace in
 * clear.
 *
 * Blocks: timeoutSec, plus up to 5 s for the writes on a stuck port (each waits up to 1 s for
 * the port to drain and 1 s to write).
 *
 * Threads: one lock over the six card-reader exports, taken in the order callers came: a caller
 * waits until the calls that came before it have ended.
 * Failure result: -3.
 * ------------------------------------------------------------------------------------------ */

/* @11 RDX2200_Logon: sends the first 10 bytes of logonText (zero-terminated); result at least
 * 4096 bytes: "00" and the reply's data (up to 4093 bytes). */
int RDX2200_Logon(int port, int timeoutSec, const char* logonText, char* result);

/* @12 RDX2200_CDNo_Req: the card number. field10 and field7: the request's 10-byte and 7-byte
 * binary fields, not texts. The buffers must hold at least 10 and 7 bytes: exactly that many are
 * read from each and sent as they are, zero bytes included (a zero byte does not end a field).
 * A null field goes out as zero bytes. result at least 52 bytes: "00" and 50 bytes of card
 * data. */
int RDX2200_CDNo_Req(int port, int timeoutSec, const char* field10, const char* field7,
                     char* result);

/* @13 RDX2200_MShipNo_Req: the membership numbers; field10 and field7 as @12. result at least
 * 1035 bytes: 15 + 51 n bytes for n records (n at most 20). */
int RDX2200_MShipNo_Req(int port, int timeoutSec, const char* field10, const char* field7,
                        char* result);

/* @14 RDX2200_CashRctNo_Req: the cash-receipt number; as @13, result at least 1035 bytes. */
int RDX2200_CashRctNo_Req(int port, int timeoutSec, const char* field10, const char* field7,
                          char* result);

/* @15 RDX2200_CD_MSHIP_Req: card and membership numbers together; field10 and field7 as @12.
 * result at least 1074 bytes: 54 + 51 n bytes for n records (n at most 20). */
int RDX2200_CD_MSHIP_Req(int port, int timeoutSec, const char* field10, const char* field7,
                         char* result);

/* @16 RDX2200_CAT_LOGON_RES: sends the logon response of length data bytes (0 to 255) and
 * acknowledges whatever comes within 1 s. Results: 0; -3 with "Com 포트[nn] 이상입니다" in result
 * (at least 32 bytes) when the port does not open, and the same with nothing sent for a length
 * outside 0 to 255 (or a null data with a length above 0). unused is ignored.
 * Blocks: 1 s, plus up to 3 s for the writes. Threads: as the reader exports above. */
int RDX2200_CAT_LOGON_RES(int port, int unused, const char* data, int length, char* result);

/* ------------------------------------------------------------------------------------------
 * @17 ZIZODIVO_AuthReq: K7700_AuthReq under the other terminal family's name: same arguments,
 * results, blocking and lock (one lock over @10 and @17, in the order callers came).
 * Failure result: -1.
 */
int ZIZODIVO_AuthReq(int port, char* request, char* response);

/* ------------------------------------------------------------------------------------------
 * @18 CARVIO_PinNormalNoDialog: a PIN from the sign pad without any window.
 *
 * port       the pad's COM port (38400 baud 8N1).
 * prompt     zero-terminated or null; its first 16 bytes are shown on the pad (a cut inside a
 *            double-byte character shows a space there).
 * timeoutSec seconds to wait for the PIN (0 or below: no wait).
 * lenOut     at least 4 bytes; 4 are written, no terminating zero: the pad's two length
 *            characters read as a decimal number (leading white space and a sign taken, ending
 *            at the first other character; no digit gives 0), printed with "%04d". It is the
 *            length the pad declares, not a count of dataOut's characters, and not always four
 *            digits: "04" gives "0004", "09" followed by four characters "0009", "-5" gives
 *            "-005" (a minus and three digits), " 4" and "+4" give "0004", "xx" gives "0000".
 * dataOut    at least 2045 bytes: every character of the pad's answer after the two length
 *            characters (at most 2044), however many lenOut says, and a zero.
 * The outputs are written only on 0.
 *
 * It resets the pad (up to three resets, 1 s each), shows the prompt, waits for the PIN, then
 * resets the pad three times and closes the port.
 *
 * Results:
 *    0  done.
 *   -1  time-out.
 *   -2  the pad did not acknowledge a reset, or the device hung up.
 *   -3  the port did not open.
 *   -4  cancel on the pad.
 *   -5  lenOut or dataOut is null (nothing is asked of the pad), or a PIN answer without its
 *       length digits.
 * Nothing of the PIN is logged or traced, and no copy is kept after the call.
 *
 * Blocks: timeoutSec, plus up to 20 s on a stuck port: the resets and the writes, each of which
 * waits up to 1 s for the port to drain and 1 s to write.
 *
 * Threads: one pad, one lock over all pad exports (@2, @3, @4, @9, @18); a caller waits its
 * turn, in the order callers came.
 * Failure result: -2.
 */
int CARVIO_PinNormalNoDialog(int port, const char* prompt, int timeoutSec, char* lenOut,
                             char* dataOut);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QOVDLL_H */
