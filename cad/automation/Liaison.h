#pragma once
// The CAD interface over the CAD program's automation (IDispatch) objects,
// late-bound: every member is found by name (GetIDsOfNames, remembered per
// interface and member for one connection) and called with Invoke. No type
// library and no generated header, so one build serves every release whose
// members keep these names (2017 to 2023).
//
// Every object the CAD program hands back is wrapped in one object that
// offers every interface of cad/interfaces.h: a cast to an interface always
// succeeds, and a member the CAD object does not have raises ErreurInterface
// on its first call, naming the interface.
//
// Values pass through unchanged: the CAD program speaks metres and radians,
// the tool's logic has no unit of its own. Windows only.

#include "cad/interfaces.h"

#include <string>

#include <windows.h>

#include <oaidl.h>

namespace kestrel::cad::automation {

// The CAD application behind `application` (one reference is added), with a
// fresh table of member identifiers.
Ref<ISldWorks> LierApplication(IDispatch* application);

// The automation object behind an object of this binding; null for an empty
// reference. An object from another engine raises ErreurInterface.
IDispatch* DispatchDe(const Objet& objet);

// Initialises COM for the calling thread (single-threaded apartment) on its
// first call; later calls do nothing. The user-interface thread calls it.
void InitialiserCom();

// The application object registered under `progId`: CLSIDFromProgID, then
// CoCreateInstance for IDispatch as a local server or in-process. Failures
// raise ErreurCom with the tool's own French text naming `progId`.
Objet CreerApplication(const std::string& progId);

// Corner treatment codes: the tool's (1 trim, 2 miter, 3 butt) and the CAD
// program's end conditions (0 none, 1 miter, 2 butt, 3 second butt, 4 trim,
// 5 the program's default). Unknown codes raise ErreurCom.
std::int32_t CodeCoinCao(std::int32_t type);

} // namespace kestrel::cad::automation
