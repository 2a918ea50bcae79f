#!/usr/bin/env python3
"""A TCP relay on loopback that behaves like a link with a round trip of RTT milliseconds.

Every byte is held for RTT/2 in each direction (order kept), and a new connection waits one
extra round trip before its first byte goes through, as a TCP handshake over such a link would.
TLS passes through untouched, so the client sees the server's certificate.

Usage: delay_relay.py LISTEN_PORT TARGET_HOST:TARGET_PORT RTT_MS
Prints "listening on 127.0.0.1:PORT" once it accepts (LISTEN_PORT 0: the system picks one).
"""
import asyncio
import socket
import sys
import time

CHUNK = 256 * 1024


async def pump(reader, writer, delay):
    """Copies reader to writer, each piece leaving `delay` seconds after it arrived."""
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                break
            writer.write(data)
            await writer.drain()
        if writer.can_write_eof():
            writer.write_eof()

    sender = asyncio.ensure_future(send())
    try:
        while True:
            data = await reader.read(CHUNK)
            queue.put_nowait((time.monotonic() + delay, data or None))
            if not data:
                break
        await sender
    except (ConnectionError, asyncio.CancelledError):
        sender.cancel()
        raise


def no_delay(writer):
    """Small pieces go at once: Nagle's wait on top of the delay would measure the relay."""
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


async def serve_one(client_reader, client_writer, target, rtt):
    host, port = target
    try:
        await asyncio.sleep(rtt)  # the handshake's round trip
        server_reader, server_writer = await asyncio.open_connection(host, port)
    except OSError:
        client_writer.close()
        return
    no_delay(client_writer)
    no_delay(server_writer)
    half = rtt / 2
    try:
        await asyncio.gather(pump(client_reader, server_writer, half),
                             pump(server_reader, client_writer, half))
    except ConnectionError:
        pass
    finally:
        for w in (client_writer, server_writer):
            try:
                w.close()
            except OSError:
                pass


async def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    listen_port = int(sys.argv[1])
    host, port = sys.argv[2].rsplit(":", 1)
    rtt = float(sys.argv[3]) / 1000.0
    server = await asyncio.start_server(
        lambda r, w: serve_one(r, w, (host, int(port)), rtt), "127.0.0.1", listen_port)
    print("listening on 127.0.0.1:%d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
