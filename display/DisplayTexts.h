#pragma once

#include "display/DisplayTypes.h"

#include <QString>

#include <array>

// The current-language words the boxes and the status line read on every refresh, so
// that the one-second poll never looks a text up. The main window refills all of them
// after every language change; each field is named after its resource string.
struct TDisplayTexts {
    QString Main_On = QStringLiteral("On");
    QString Main_Off = QStringLiteral("Off");
    QString Main_Status = QStringLiteral("Status");
    QString Main_BitRate = QStringLiteral("Bit rate");
    QString Main_RcvQueue = QStringLiteral("RcvQueue");
    QString Main_XmtQueue = QStringLiteral("XmtQueue");
    QString Main_RcvMsgRate = QStringLiteral("RcvMsg/s");
    QString Main_XmtMsgRate = QStringLiteral("XmtMsg/s");
    QString Main_StatusBarFmt = QStringLiteral("%d %s on %d %s.");
    QString Main_Client = QStringLiteral("Client");
    QString Main_Clients = QStringLiteral("Clients");
    QString Main_HardwareChannel = QStringLiteral("Hardware channel");
    QString Main_HardwareChannels = QStringLiteral("Hardware channels");
    QString Main_HardwareHandle = QStringLiteral("Hardw. Handle");
    QString Main_ClientHandle = QStringLiteral("Client Handle");
    QString Main_Device = QStringLiteral("Device");
    QString Main_Channel = QStringLiteral("Channel");
    QString Main_HardwareID = QStringLiteral("ID");
    QString Main_Mode = QStringLiteral("Mode");
    QString Main_ModeNone = QStringLiteral("None");
    QString Main_ModeSlave = QStringLiteral("Slave");
    QString Main_ModeMaster = QStringLiteral("Master");
    QString Main_FilterUpper = QStringLiteral("Filter (63..32)");
    QString Main_FilterLower = QStringLiteral("Filter (31..0)");
    QString Main_StatusFrames = QStringLiteral("Status Frames");
    QString Main_NotInitialized = QStringLiteral("Not initialized");
    QString Main_AutoBaudrate = QStringLiteral("Auto Baud rate");
    QString Main_Active = QStringLiteral("Active");
    QString Main_Sleeping = QStringLiteral("Sleeping");
    QString Main_Shorted = QStringLiteral("Shorted");
    QString Main_BusErrors = QStringLiteral("Bus errors");
    QString Main_BusErrorNoResponse = QStringLiteral("No response");
    QString Main_BusErrorChecksum = QStringLiteral("Checksum error");
    QString Main_BusErrorParity = QStringLiteral("Parity error");
    QString Main_BusErrorFraming = QStringLiteral("Framing error");
    QString Main_BusErrorBit = QStringLiteral("Bit error (echo)");
    QString Main_BusErrorShorted = QStringLiteral("Bus shorted");

    // The view commands' captions without their accelerator marks, by view mode.
    std::array<QString, dmHandles + 1> ViewNames{
        QString(),           QStringLiteral("Status"), QStringLiteral("Queues"),
        QStringLiteral("Msg.Rate"), QStringLiteral("Filter"), QStringLiteral("Options"),
        QStringLiteral("Handles")};
    const QString& ViewName(TDisplaymode mode) const { return ViewNames[mode]; }
};
