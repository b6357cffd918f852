#pragma once

#include "display/ClientDisplay.h"
#include "linapi/VornApi.h"

#include <cstdint>

// The box of one LIN API client; reads its values through the API. Message rates are
// computed from the counters and the channel's target time between two refreshes.
class TLINClientDisplay : public TClientDisplay {
public:
    // `hHw` is the channel whose row the box stands in, 0 for a client on no channel.
    TLINClientDisplay(IDisplayHost& host, TClientHandle hClient, THwHandle hHw, int top, int left);
    ~TLINClientDisplay() override;

    TClientHandle Handle() const { return m_hClient; }
    THwHandle HwHandle() const { return m_hHw; }
    TOption StatusFrames() const { return m_StatusFrames; }
    // Switches the client's status frames on (opActive) or off (opInactive); other values
    // change nothing.
    void SetStatusFrames(TOption value);

    void ShowInfo(TDisplaymode dm) override;
    TInfoRows ViewRows(TDisplaymode dm) override;
    // "Client Body Control, connected to VORN-USB channel 1" in the current language.
    QString Summary() override;
    // Empties the client's receive queue and zeroes its message counters in the manager.
    void ResetClient() override;
    // Asks the client's window to close and removes the client from the API.
    void KillClient() override;

private:
    void ShowName();
    void ReadWindowHandle();
    void ReadStatusFramesAtStart();
    // Advances the rate computation by one refresh.
    TInfoRows MessageRateRows(std::uint64_t elapsed);
    TInfoRow StatusFramesRow();
    void SampleRatesAside(std::uint64_t now);
    // The rates between the last two samples aside; none until there are two.
    TInfoRows RatesAside() const;

    TClientHandle m_hClient;
    THwHandle m_hHw;
    TOption m_StatusFrames = opUnknown;
    std::uint64_t m_LastSampleTime = 0;
    std::int32_t m_nOldRcvMsgCnt = 0;
    std::int32_t m_nOldXmtMsgCnt = 0;

    struct TRateSample {
        std::uint64_t Time = 0;
        std::int32_t Rcv = 0;
        std::int32_t Xmt = 0;
    };
    TRateSample m_rateAside;       // the last refresh's counters
    TRateSample m_rateAsideBefore; // the counters of the refresh before it
};

// One message rate as the client box shows it: fixed point with one decimal and the
// decimal separator of the default locale, without group separators.
QString FormatMessageRate(double rate);

// Messages per second between two counter readings over `elapsed` microseconds.
double MessageRate(std::int32_t count, std::int32_t oldCount, std::uint64_t elapsed);
