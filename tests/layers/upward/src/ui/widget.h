/*
 * Declares an empty class that other headers can include.
 */
#pragma once

class Widget
{
};
