#include "platform/ProcNetListeningSockets.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// Listening rows of the port count, with their owners; connected rows and other ports do not.
TEST(ProcNetListeningSockets, ReadsTheOwnersOfTheListenersOnAPort) {
  const QByteArray tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:2258 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 7172 1\n"
      "   1: 0100007F:2258 0100007F:D2F0 01 00000000:00000000 00:00000000 00000000  1000        0 7180 1\n"
      "   2: 00000000:2259 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 7190 1\n";
  const QByteArray tcp6 =
      "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000000000000000000000000000:2258 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000   0        0 8001 1\n";
  EXPECT_EQ(ProcNetListeningSockets::ownersIn(tcp, 0x2258), QList<uint>{1001});
  EXPECT_EQ(ProcNetListeningSockets::ownersIn(tcp, 0x2259), QList<uint>{1000});
  EXPECT_EQ(ProcNetListeningSockets::ownersIn(tcp6, 0x2258), QList<uint>{0});
  EXPECT_TRUE(ProcNetListeningSockets::ownersIn(tcp, 0x225A).isEmpty());
  EXPECT_TRUE(ProcNetListeningSockets::ownersIn("garbage\n 0: x y 0A\n", 0x2258).isEmpty());

  QTemporaryDir dir;
  EXPECT_TRUE(ProcNetListeningSockets(dir.path()).ownersOf(0x2258).isEmpty()) << "no tables, no owners";

  // The kernel's own table lists a socket of ours with our uid.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  EXPECT_EQ(ListeningSockets::system().ownersOf(server.serverPort()), QList<uint>{::getuid()});
}
