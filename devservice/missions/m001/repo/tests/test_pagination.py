import unittest

from orderdesk import pagination
from orderdesk.history import history_page


class PageCountTest(unittest.TestCase):
    def test_exact_multiple(self):
        self.assertEqual(pagination.page_count(20, 10), 2)

    def test_no_items(self):
        self.assertEqual(pagination.page_count(0, 10), 0)

    def test_rejects_non_positive_page_size(self):
        with self.assertRaises(ValueError):
            pagination.page_count(5, 0)


class PageTest(unittest.TestCase):
    def test_second_page(self):
        items = list(range(20))
        self.assertEqual(pagination.page(items, 2, 10), list(range(10, 20)))

    def test_past_the_end_is_empty(self):
        self.assertEqual(pagination.page(list(range(20)), 3, 10), [])


class HistoryPageTest(unittest.TestCase):
    def test_newest_first(self):
        orders = [{"id": i, "placed_at": f"2024-03-{i + 1:02d}"} for i in range(10)]
        result = history_page(orders, 1)
        self.assertEqual(result["orders"][0]["id"], 9)
        self.assertEqual(result["pages"], 1)


if __name__ == "__main__":
    unittest.main()
