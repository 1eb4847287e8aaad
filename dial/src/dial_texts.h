// SPDX-License-Identifier: MIT
// dial_texts.h - the fixed texts of the dial demo.
//
// Every text the program writes is a GB2312 byte string, two bytes for each
// Chinese character; the window decodes them for display. The escapes below
// are those bytes; the comment beside each shows the text.
#pragma once

namespace dial::text {

inline constexpr char kGong[] = "\xB9\xB2"; // 共
inline constexpr char kXian[] = "\xCF\xDF"; // 线

// 检查4路主叫号码接收盒是否安装!
inline constexpr char kBoxError[] = "\xBC\xEC\xB2\xE9"
                                    "4"
                                    "\xC2\xB7\xD6\xF7\xBD\xD0\xBA\xC5\xC2\xEB"
                                    "\xBD\xD3\xCA\xD5\xBA\xD0\xCA\xC7\xB7\xF1\xB0\xB2\xD7\xB0"
                                    "!";

// 4路主叫号码接收盒演示程序 - VC环境 (the window caption)
inline constexpr char kCaption[] =
    "4"
    "\xC2\xB7\xD6\xF7\xBD\xD0\xBA\xC5\xC2\xEB\xBD\xD3\xCA\xD5\xBA\xD0"
    "\xD1\xDD\xCA\xBE\xB3\xCC\xD0\xF2"
    " - VC"
    "\xBB\xB7\xBE\xB3";

// 共0线 (the line-count label before the box is set up)
inline constexpr char kCountInitial[] = "\xB9\xB2"
                                        "0"
                                        "\xCF\xDF";

// 来电显示 (the caption of the number field)
inline constexpr char kFieldCaption[] = "\xC0\xB4\xB5\xE7\xCF\xD4\xCA\xBE";

} // namespace dial::text
