#pragma once
// The world's market as the players trade on it: the current price of resource 0 (food), 1 (carbon)
// or 2 (metal) in nova per unit, and the price's move after one lot sold or bought. The game's world
// provides it; a player without one trades nothing.
class MORAK_Market {
  public:
    virtual ~MORAK_Market() = default;
    virtual float get_market_price(int resource) const = 0;
    virtual void market_sell(int resource) = 0;
    virtual void market_buy(int resource) = 0;
};
