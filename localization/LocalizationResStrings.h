/*
 * Holds the program's only list of resource strings as one X-macro: each X(name, text) pair gives
 * an identifier and its English text, and each user supplies its own X to turn the pairs into
 * code. Here the pairs become extern declarations, while the source file turns the same list into
 * record definitions and into the address list that registration walks. Adding one line therefore
 * declares, defines and registers a string. The list order is the registration order; the
 * registered set sorts names with letter case ignored. In the texts, "&" marks a Qt mnemonic
 * letter and ";;" separates file-dialog filters.
 */
#pragma once

// Every user-visible text of the program is one of the resource strings declared here.
//
// Usage:
//   #include "localization/LocalizationResStrings.h"
//   label->setText(KestLoadResString(&Main_StatusBarFmt));
//
// A string is referenced by the address of its record (`&Main_Active`); KestLoadResString gives
// the text of the current language (the English text when no translation is active). Fetch texts
// when they are shown or in IKestLocalizerListener::TranslationChanged, never cache them across a
// language change. Register a window for TranslationChanged with
// ResourceStringsRepository().AddListener(this) (localization/KestResourceStringsRepository.h).
//
// RegisterLocalizationResStrings registers all strings with the repository; it runs by itself at
// program start-up and may be called again safely (later calls change nothing).

#include "localization/KestResourceStrings.h"

// clang-format off
#define VORN_LOCALIZATION_RES_STRINGS(X)                                                    \
    X(Access_ClientSummary, "Client %1, connected to %2 channel %3")                        \
    X(Access_ClientUnconnected, "Client %1, on no channel")                                 \
    X(Access_Close, "Close")                                                                \
    X(Access_Diagram, "Diagram of LIN channels and clients")                                \
    X(Access_HardwareSummary, "Channel %1 of %2, %3, %4 bit/s, %5")                         \
    X(Access_Maximize, "Maximize")                                                          \
    X(Access_Minimize, "Minimize")                                                          \
    X(Access_NetOfChannel, "LIN net of %1 channel %2")                                      \
    X(Access_NetUnconnected, "Clients on no channel")                                       \
    X(Access_Restore, "Restore")                                                            \
    X(Access_TabStrip, "Device tabs")                                                       \
    X(Access_Toolbar, "Tool bar")                                                           \
    X(AfxTools_AfxMsgBoxConfirmation, "Confirm")                                            \
    X(AfxTools_AfxMsgBoxError, "Error")                                                     \
    X(AfxTools_AfxMsgBoxInformation, "Information")                                         \
    X(AfxTools_AfxMsgBoxWarning, "Warning")                                                 \
    X(Display_HwTypeUnknown, "Unknown")                                                     \
    X(DlgAbout_Caption, "About")                                                            \
    X(DlgAbout_City, "34587 Kestenbr\u00fcck, Germany")                                     \
    X(DlgAbout_Copyright, "Copyright")                                                      \
    X(DlgAbout_Rights, "All rights reserved.")                                              \
    X(DlgAbout_Street, "Lindenhang 14")                                                     \
    X(DlgAbout_Support, "Support and technical information:")                               \
    X(Main_Active, "Active")                                                                \
    X(Main_AutoBaudrate, "Auto Baud rate")                                                  \
    X(Main_BitRate, "Bit rate")                                                             \
    X(Main_BusErrorBit, "Bit error (echo)")                                                 \
    X(Main_BusErrorChecksum, "Checksum error")                                              \
    X(Main_BusErrorFraming, "Framing error")                                                \
    X(Main_BusErrorNoResponse, "No response")                                               \
    X(Main_BusErrorParity, "Parity error")                                                  \
    X(Main_BusErrors, "Bus errors")                                                         \
    X(Main_BusErrorShorted, "Bus shorted")                                                  \
    X(Main_Channel, "Channel")                                                              \
    X(Main_Client, "Client")                                                                \
    X(Main_ClientBringToFront, "&Bring to Front")                                           \
    X(Main_ClientHandle, "Client Handle")                                                   \
    X(Main_ClientKill, "&Kill")                                                             \
    X(Main_ClientReset, "&Reset")                                                           \
    X(Main_Clients, "Clients")                                                              \
    X(Main_ClientStatusFrames, "&Status Frames")                                            \
    X(Main_CopyPicture, "&Copy Picture")                                                    \
    X(Main_Device, "Device")                                                                \
    X(Main_DeviceManagerNotStarted, "VORN Device Manager service not started!")             \
    X(Main_DriverInstallHint, "Installing the vorn-status-display package registers it.")  \
    X(Main_DriverNotInstalled, "VORN device driver not installed!")                         \
    X(Main_FileExit, "Exit")                                                                \
    X(Main_FileSettings, "Settings")                                                        \
    X(Main_FilterLower, "Filter (31..0)")                                                   \
    X(Main_FilterUpper, "Filter (63..32)")                                                  \
    X(Main_HardwareChannel, "Hardware channel")                                             \
    X(Main_HardwareChannels, "Hardware channels")                                           \
    X(Main_HardwareHandle, "Hardw. Handle")                                                 \
    X(Main_HardwareID, "ID")                                                                \
    X(Main_HardwareIdentify, "&Identify")                                                   \
    X(Main_HardwareKillAllClients, "&Kill all Clients")                                     \
    X(Main_HardwareReset, "&Reset")                                                         \
    X(Main_HelpAbout, "About...")                                                           \
    X(Main_HelpContents, "&Help")                                                           \
    X(Main_NeedsX11, "Needs an X11 session: here the window of another program cannot be brought to the front.") \
    X(Main_Language, "L&anguage")                                                           \
    X(Main_LanguageAutomatic, "&Automatic")                                                 \
    X(Main_LanguageEnglish, "&English")                                                     \
    X(Main_LanguageGerman, "&German")                                                       \
    X(Main_Mode, "Mode")                                                                    \
    X(Main_ModeMaster, "Master")                                                            \
    X(Main_ModeNone, "None")                                                                \
    X(Main_ModeSlave, "Slave")                                                              \
    X(Main_NetKillAllClients, "&Kill all Clients")                                          \
    X(Main_NoDevices, "No VORN devices found!")                                             \
    X(Main_NotInitialized, "Not initialized")                                               \
    X(Main_Off, "Off")                                                                      \
    X(Main_On, "On")                                                                        \
    X(Main_PictureFilter, "PNG image (*.png);;SVG drawing (*.svg)")                         \
    X(Main_PictureSaveError, "The picture could not be saved as %1.")                       \
    X(Main_RcvMsgRate, "RcvMsg/s")                                                          \
    X(Main_RcvQueue, "RcvQueue")                                                            \
    X(Main_SavePicture, "Save &Picture...")                                                 \
    X(Main_ServiceNotAnswering, "The device manager has not answered since %s.")           \
    X(Main_Shorted, "Shorted")                                                              \
    X(Main_Sleeping, "Sleeping")                                                            \
    X(Main_SlowLink, "Slow link to the bench: a round trip takes %1 ms.") \
    X(Main_SshProblem, "No SSH connection to the bench: %1") \
    X(Main_Status, "Status")                                                                \
    X(Main_StatusBarFmt, "%d %s on %d %s.")                                                 \
    X(Main_StatusFrames, "Status Frames")                                                   \
    X(Main_Style, "S&tyle")                                                                 \
    X(Main_StyleDark, "&Dark")                                                              \
    X(Main_StyleModern, "&Modern")                                                          \
    X(Main_StyleLight, "&Light")                                                            \
    X(Main_ViewDisplay, "Display:")                                                         \
    X(Main_ViewFilter, "&Filter")                                                           \
    X(Main_ViewHandles, "&Handles")                                                         \
    X(Main_ViewMsgRate, "Msg.&Rate")                                                        \
    X(Main_ViewOptions, "&Options")                                                         \
    X(Main_ViewQueues, "&Queues")                                                           \
    X(Main_ViewStatus, "&Status")                                                           \
    X(Main_WindowOnBench, "The client runs on the bench: its window is not on this desktop.") \
    X(Main_XmtMsgRate, "XmtMsg/s")                                                          \
    X(Main_XmtQueue, "XmtQueue")
// clang-format on

#define VORN_DECLARE_RES_STRING(name, text) extern const TResStringRec name;
// Each pair becomes an extern const declaration. That declaration also gives the matching
// definitions in the source file external linkage, since a namespace-scope const would otherwise
// be internal, so that file has to include this header before it defines the records. A name
// listed twice is rejected when the source file defines it a second time.
VORN_LOCALIZATION_RES_STRINGS(VORN_DECLARE_RES_STRING)
#undef VORN_DECLARE_RES_STRING

// All declared strings in registration order.
const std::vector<PResStringRec>& LocalizationResStringList();

// Adds every declared string to the given set, in registration order.
void AddLocalizationResStrings(TKestResourceStrings& AStrings);

// Registers every declared string with the repository (only the first call has an effect).
void RegisterLocalizationResStrings();
