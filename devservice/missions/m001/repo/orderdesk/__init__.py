"""Order desk: the order-history backend of the customer portal."""
