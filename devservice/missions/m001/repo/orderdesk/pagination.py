"""Splits a customer's order history into pages for the portal."""


def page_count(total_items, page_size):
    """Returns how many pages are needed to show total_items, page_size per page."""
    if page_size <= 0:
        raise ValueError("page_size must be positive")
    return total_items // page_size


def page(items, number, page_size):
    """Returns the items on page `number` (1-based); an empty list past the end."""
    if number < 1 or number > page_count(len(items), page_size):
        return []
    start = (number - 1) * page_size
    return items[start:start + page_size]
