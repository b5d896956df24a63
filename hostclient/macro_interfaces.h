// macro_interfaces.h — the host's macro recorder, its three statement builders and its help
// writer, as the scriptable commands call them.
//
// The host owns the macro language: a command class object describes a message or its parameters
// by calling these objects in a fixed order (call target, builder, begin, one add per argument,
// statement text, write), and the host composes the statements. A command's help block goes line
// by line to the help writer. The recorder and the help writer reach a class object as IUnknown
// (IMsgIdMessageClassObject::DescribeMessageArgs, DescribeParams, WriteHelp), which asks them for
// these interfaces.
//
// Type codes given with a value: 0 plain value written as it stands, 1 name of a variable written
// before the call, 2 string, 3 array (the value is the array's reference text), 4 rectangle
// (likewise), 5 Boolean ("0" false, anything else true).
//
// Flags words: bits 0x10000000 and 0x20000000 belong to the command side (the expanded form's
// framing lines); the others are the host's and pass through the command side unchanged.
//
// Texts handed to builders are string objects (the builder takes its own reference if it keeps
// one); string objects handed back carry one reference for the caller.
#pragma once
#include "hostclient/kiv_interfaces.h"

struct IMacroCallBuilder : IUnknown {
  // Starts the call statement of command `name` addressed to `target`.
  virtual HRESULT Begin(IQorString* target, IQorString* name) = 0;
  // Appends one argument: the parameter's name (for hosts that name arguments), its value text
  // and the value's type code.
  virtual HRESULT AddArgument(IQorString* name, IQorString* value, LONG typeCode) = 0;
  virtual HRESULT GetStatementText(IQorString** text) = 0;
};

struct IMacroVariableBuilder : IUnknown {
  virtual HRESULT SetName(DWORD reserved, IQorString* name) = 0;
  virtual HRESULT SetValue(DWORD reserved, IQorString* value, LONG typeCode) = 0;
  virtual HRESULT GetStatementText(DWORD reserved, IQorString** text) = 0;
};

struct IMacroArrayBuilder : IUnknown {
  virtual HRESULT SetName(IQorString* name) = 0;
  virtual HRESULT AddElement(IQorString* element) = 0;
  virtual HRESULT GetStatementText(IQorString** text) = 0;
  // The text that refers to the array in a later statement.
  virtual HRESULT GetReferenceText(IQorString** text) = 0;
};

struct IMacroRecorder : IUnknown {
  // Writes a statement or comment text.
  virtual HRESULT Write(LPCWSTR text, DWORD flags) = 0;
  virtual HRESULT CreateCallBuilder(DWORD reserved, IMacroCallBuilder** builder) = 0;
  virtual HRESULT CreateArrayBuilder(DWORD reserved, IMacroArrayBuilder** builder) = 0;
  virtual HRESULT CreateVariableBuilder(DWORD reserved, IMacroVariableBuilder** builder) = 0;
  // The text that call statements are addressed to (the document).
  virtual HRESULT GetCallTarget(DWORD reserved, IQorString** target) = 0;
};

struct IHelpWriter : IUnknown {
  virtual HRESULT WriteLine(LPCWSTR text, DWORD flags) = 0;
};

inline constexpr GUID IID_IMacroRecorder = {
    0xDCB15B87, 0x14AB, 0x4CD1, {0xAC, 0x81, 0xB3, 0xE1, 0x68, 0x95, 0x47, 0xD6}};
inline constexpr GUID IID_IMacroCallBuilder = {
    0xFC70D696, 0xAD90, 0x44F0, {0xA2, 0xFD, 0x24, 0x47, 0xA2, 0xF8, 0xB9, 0x4C}};
inline constexpr GUID IID_IMacroArrayBuilder = {
    0x449A8324, 0xE39F, 0x4CFF, {0xAB, 0x98, 0x52, 0x04, 0x02, 0xEF, 0x89, 0xC0}};
inline constexpr GUID IID_IMacroVariableBuilder = {
    0xD55DA6CB, 0x85E0, 0x475E, {0xB7, 0x06, 0xB9, 0xA8, 0xCA, 0xC4, 0x52, 0xA7}};
inline constexpr GUID IID_IHelpWriter = {
    0xE25D11FE, 0x6A30, 0x4254, {0xB4, 0xE8, 0x1E, 0xD2, 0x9B, 0x95, 0x53, 0x00}};
