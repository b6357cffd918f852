// A serial port in raw 8N1 mode at any bit rate, opened non-blocking and for
// this process only. A LIN break is sent the usual way for a UART that cannot
// hold the line low on its own: a 0x00 byte at half the bit rate keeps the line
// dominant for 18 bit times (start bit and eight zero bits, each twice as long).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // False with *error set when the port cannot be opened or configured
    // (missing, busy, no permission).
    bool open(const std::string& path, uint32_t bitRate, std::string* error);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    bool setBitRate(uint32_t bitRate);
    // Bytes read, 0 when nothing waits, -1 when the port is gone.
    long read(uint8_t* buffer, size_t size);
    // False when the port is gone or did not take every byte.
    bool write(const uint8_t* data, size_t size);
    // Drops whatever was received and not read yet.
    void discardInput();
    // True once a read or write found the port gone (hang-up, unplugged).
    bool lost() const { return m_lost; }

private:
    int m_fd = -1;
    bool m_lost = false;
};

} // namespace vorn
