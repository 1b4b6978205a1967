"""Order history as the portal shows it: newest first, one page at a time."""

from orderdesk import pagination

DEFAULT_PAGE_SIZE = 10


def history_page(orders, number, page_size=DEFAULT_PAGE_SIZE):
    """Returns page `number` of the orders, newest first, with paging details."""
    newest_first = sorted(orders, key=lambda order: order["placed_at"], reverse=True)
    return {
        "orders": pagination.page(newest_first, number, page_size),
        "page": number,
        "pages": pagination.page_count(len(newest_first), page_size),
    }
