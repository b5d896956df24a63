// resource.h — ids of the module's resources, shared by the resource script and the C++ code.
// Only #define lines: the resource compiler reads the directives of this file and nothing else.
#pragma once

// Version information.
#define VS_VERSION_INFO 1

// Strings used by name in code (every other string is referred to by its number).
#define IDS_PRODUCT_NAME 104
#define IDS_CARDYX_CAPTION 174
#define IDS_HOST_ALL_KEYWORD 22033

// Dialog controls of "INVALIDSETTINGSDLG".
#define IDC_INVALIDSETTINGS_ICON 1001
#define IDC_INVALIDSETTINGS_MARK 1002
#define IDC_INVALIDSETTINGS_REASON 1003

// Ratio menu "XCOMPRESSEXPAND" and accelerators "TRELLDRAWACCELS".
#define IDM_RATIO_FIRST 1130
#define IDM_RATIO_LAST 1150
#define IDA_SCROLL_LINE_LEFT 16802
#define IDA_SCROLL_LINE_RIGHT 16803
#define IDA_SCROLL_PAGE_LEFT 16804
#define IDA_SCROLL_PAGE_RIGHT 16805
