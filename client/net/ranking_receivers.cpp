#include "client/net/ranking_receivers.h"

RankingReceivers& RankingReceiver() {
  static RankingReceivers receivers;
  return receivers;
}
