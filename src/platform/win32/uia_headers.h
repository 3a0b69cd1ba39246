#pragma once
// The UI Automation client interfaces and the types of the core's node
// functions. MinGW's headers carry the ids but not the client interfaces;
// Wine's development headers do (their core header must come first).
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#if defined(_MSC_VER)
#include <UIAutomation.h>
#elif __has_include(<wine/windows/uiautomationclient.h>)
#include <wine/windows/uiautomationcore.h>
#include <wine/windows/uiautomationclient.h>
#include <wine/windows/uiautomationcoreapi.h>
#else
#include <uiautomation.h>
#endif
