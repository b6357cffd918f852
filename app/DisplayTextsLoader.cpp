/*
 * Copies one resource string of the current language into each listed field of TDisplayTexts, one
 * assignment per field, so calling it again after a language change refreshes every one of these
 * texts.
 */
#include "app/DisplayTextsLoader.h"

#include "display/DisplayTexts.h"
#include "localization/KestResourceStrings.h"
#include "localization/LocalizationResStrings.h"

// Fields are overwritten, not appended to; any field of TDisplayTexts not assigned here keeps the
// value it had before the call.
void LoadDisplayTexts(TDisplayTexts& t) {
    // Each text is looked up through KestLoadResString from the address of its resource-string
    // record at the moment this runs, so it comes in the language active then.
    t.Main_On = KestLoadResString(&Main_On);
    t.Main_Off = KestLoadResString(&Main_Off);
    t.Main_Status = KestLoadResString(&Main_Status);
    t.Main_BitRate = KestLoadResString(&Main_BitRate);
    t.Main_RcvQueue = KestLoadResString(&Main_RcvQueue);
    t.Main_XmtQueue = KestLoadResString(&Main_XmtQueue);
    t.Main_RcvMsgRate = KestLoadResString(&Main_RcvMsgRate);
    t.Main_XmtMsgRate = KestLoadResString(&Main_XmtMsgRate);
    t.Main_StatusBarFmt = KestLoadResString(&Main_StatusBarFmt);
    // Singular and plural words are loaded as separate strings (Client and Clients,
    // HardwareChannel and HardwareChannels); choosing between them is left to the code that reads
    // them.
    t.Main_Client = KestLoadResString(&Main_Client);
    t.Main_Clients = KestLoadResString(&Main_Clients);
    t.Main_HardwareChannel = KestLoadResString(&Main_HardwareChannel);
    t.Main_HardwareChannels = KestLoadResString(&Main_HardwareChannels);
    t.Main_HardwareHandle = KestLoadResString(&Main_HardwareHandle);
    t.Main_ClientHandle = KestLoadResString(&Main_ClientHandle);
    t.Main_Device = KestLoadResString(&Main_Device);
    t.Main_Channel = KestLoadResString(&Main_Channel);
    t.Main_HardwareID = KestLoadResString(&Main_HardwareID);
    t.Main_Mode = KestLoadResString(&Main_Mode);
    t.Main_ModeNone = KestLoadResString(&Main_ModeNone);
    t.Main_ModeSlave = KestLoadResString(&Main_ModeSlave);
    t.Main_ModeMaster = KestLoadResString(&Main_ModeMaster);
    t.Main_FilterUpper = KestLoadResString(&Main_FilterUpper);
    t.Main_FilterLower = KestLoadResString(&Main_FilterLower);
    t.Main_StatusFrames = KestLoadResString(&Main_StatusFrames);
    t.Main_NotInitialized = KestLoadResString(&Main_NotInitialized);
    t.Main_AutoBaudrate = KestLoadResString(&Main_AutoBaudrate);
    t.Main_Active = KestLoadResString(&Main_Active);
    t.Main_Sleeping = KestLoadResString(&Main_Sleeping);
    t.Main_Shorted = KestLoadResString(&Main_Shorted);
    // The bus error texts are kept apart from the general status words above and, like every field
    // here, are taken as the resource gives them.
    t.Main_BusErrors = KestLoadResString(&Main_BusErrors);
    t.Main_BusErrorNoResponse = KestLoadResString(&Main_BusErrorNoResponse);
    t.Main_BusErrorChecksum = KestLoadResString(&Main_BusErrorChecksum);
    t.Main_BusErrorParity = KestLoadResString(&Main_BusErrorParity);
    t.Main_BusErrorFraming = KestLoadResString(&Main_BusErrorFraming);
    t.Main_BusErrorBit = KestLoadResString(&Main_BusErrorBit);
    t.Main_BusErrorShorted = KestLoadResString(&Main_BusErrorShorted);
}
